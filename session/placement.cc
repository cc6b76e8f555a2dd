/*
 * Decides whether a poll found a newly placed card by reducing each read to an identity string and
 * comparing it with the last one kept. PollFactsOf builds that string and IsNewPlacement compares
 * and stores it. Asking changes the state, so each poll must be passed exactly once and in order.
 */
#include "session/placement.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace cardlink {
namespace {

// The FNV-1a digest of the file at `path`, in hex; empty when it cannot be read.
std::string FileDigest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::uint64_t digest = 14695981039346656037ull;
  for (std::istreambuf_iterator<char> at(in), end; at != end; ++at) {
    // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits; the
    // multiplication wraps modulo 2^64.
    digest = (digest ^ static_cast<unsigned char>(*at)) * 1099511628211ull;
  }
  // Sixteen hex digits and the terminating zero.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
  return text;
}

}  // namespace

bool PlacementWatch::IsNewPlacement(const PollFacts& poll) {
  switch (poll.found) {
    case PollFacts::Found::kCard: {
      // Compared before the assignment below overwrites the earlier identity.
      const bool isNew = !onReader_ || *onReader_ != poll.identity;
      onReader_ = poll.identity;
      return isNew;
    }
    case PollFacts::Found::kNoCard:
      onReader_.reset();
      return false;
    case PollFacts::Found::kUnknown:
      break;
  }
  return false;
}

PollFacts PollFactsOf(const ReadOutcome& outcome) {
  PollFacts poll;
  if (outcome.kind == ReadKind::kIcCard) {
    poll.found = PollFacts::Found::kCard;
    poll.identity = "ic " + outcome.icNumber;
  } else if (outcome.kind == ReadKind::kCard || outcome.kind == ReadKind::kSerialMissing) {
    poll.found = PollFacts::Found::kCard;
    // Field 4 is the ID number and field 12 the serial number; a shorter list gives empty strings.
    const std::string id = outcome.fields.size() > 4 ? outcome.fields[4] : std::string();
    const std::string serial = outcome.fields.size() > 12 ? outcome.fields[12] : std::string();
    // The photo as filed: img\P<ID>.bmp under the working folder.
    std::string photo = outcome.headFile;
    for (char& c : photo) {
      if (c == '\\') c = '/';
    }
    // A photo that cannot be read adds the same empty part as no photo.
    poll.identity = "card " + id + " " + serial + " " + (photo.empty() ? "" : FileDigest(photo));
  } else if (outcome.reason == "no-card") {
    poll.found = PollFacts::Found::kNoCard;
  }
  return poll;
}

}  // namespace cardlink
