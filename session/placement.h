// Placements: which polls of a watch found a card newly placed on the reader.
//
// A card that stays on the reader is read again at every poll; a watch reports it once. A poll
// is a new placement when it read a card (an identity card, with or without its required
// serial number, or an IC card) and either the poll before found no card on the reader, or the
// card differs from the one read before: another ID number or serial number, another photo, or
// another IC number. So the same card placed again after a poll without a card is a new
// placement, and so is a card swapped for another between two polls. A poll that failed for
// another reason (a read error, a busy working folder) neither reports nor forgets the card.
//
// PlacementWatch holds the card the last poll left on the reader: facts in (PollFacts), a
// verdict out. PollFactsOf gathers the facts of a read, the photo's digest from the file the
// read filed.
#ifndef CARDLINK_SESSION_PLACEMENT_H_
#define CARDLINK_SESSION_PLACEMENT_H_

#include <optional>
#include <string>

#include "session/reader_session.h"

namespace cardlink {

struct PollFacts {
  enum class Found { kCard, kNoCard, kUnknown };
  Found found = Found::kUnknown;
  // With kCard: what tells this card from another (ID number, serial number, photo digest;
  // or the IC number).
  std::string identity;
};

class PlacementWatch {
 public:
  // Whether `poll` is a new placement, to be reported; then it is the card on the reader.
  bool IsNewPlacement(const PollFacts& poll);

 private:
  std::optional<std::string> onReader_;
};

PollFacts PollFactsOf(const ReadOutcome& outcome);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_PLACEMENT_H_
