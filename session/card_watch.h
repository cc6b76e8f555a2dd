// The card watch: what a watch of the reader tells after each poll, decided in one place for
// `cardlink read --watch`, `cardlink serve` and a host library's watch callback.
//
// A watch polls the reader. What a poll does, NextStep() says:
//   kProbe       the reader's quick look (ReaderSession::Probe: find and select, two vendor
//                calls; nothing read, filed or shown): whether a card lies there and which chip
//                answered (its select information). Enough while the card read last lies still.
//   kRead        a whole read (readCard): for a chip that is not the one read last, to be sure
//                that the card told is gone, after a probe that failed, and on a reader that
//                offers no probe (CardWatch(false)).
//   kInitialize  the reader is lost: initialise it again (with a back-off of the caller's).
// The caller does that step, gathers what it saw (WatchFacts: WatchFactsOf for a read) and
// hands it to Take(), which gives the verdict: one event to tell, or none. While PollDone() is
// false, the step NextStep() names belongs to the same poll and runs at once (the read a probe
// asked for, the second try of a failed read), so that a card swapped between two polls is told
// within one poll. After a poll that failed (a probe that failed, a read that read nothing for
// a reason other than no card or a refused type), the caller asks the reader's health check
// first, and a reader that does not answer is reported as kReaderLost instead.
//
// Verdicts (WatchEvent):
//   kNewCard     a card was read that is not the one told last: any field of its record or of
//                its kind, its photo, its serial number or its IC number differs, or none was
//                told. A swap between two polls is a new card; so is the same card placed
//                again after a poll that found none.
//   kSameCard    the card told still lies there: a probe found its chip, or a read read it
//                unchanged (also a refused card whose read is refused for the same reason).
//   kNoCard      nothing lies there and nothing was told: the watch's first look at an empty
//                reader, and its first look after the reader came back.
//   kRemoved     the card told (or refused) is gone.
//   kRefused     a card lies there that cannot be read: its type is not taken, or a read failed
//                twice in a row; `reason` says why.
//   kReaderLost  the reader stopped answering; `reason` says why, `cardGone` whether a card told
//                went with it. Told once, however long the reader stays away.
//   kReaderBack  the lost reader was initialised again (on whichever port it answers now).
//   kNone        nothing to tell yet (a probe that asks for a read, a first failed read).
// Each card placed (told as new or refused) gets the next placement number, from 1; every
// verdict carries the number of the placement it belongs to (0: no card lies there; kRemoved
// and kReaderLost the number of the card that went), so that a listener tells a swap (another
// number) from the same card told again after it reconnected (the same number).
//
// CardWatch makes no calls and reads no files; WatchFactsOf reads the photo the read filed.
#ifndef CARDLINK_SESSION_CARD_WATCH_H_
#define CARDLINK_SESSION_CARD_WATCH_H_

#include <string>

#include "session/read_outcome.h"
#include "session/reader_session.h"

namespace cardlink {

enum class WatchStep { kProbe, kRead, kInitialize };

enum class WatchEvent {
  kNone,
  kNewCard,
  kSameCard,
  kNoCard,
  kRemoved,
  kRefused,
  kReaderLost,
  kReaderBack,
};
const char* WatchEventName(WatchEvent event);  // "none", "new-card", "same-card", ...

struct WatchFacts {
  enum class Poll {
    kProbeCard,    // a probe: a card answered; `chip` its select information (hex)
    kProbeNoCard,  // a probe: no card lies there
    kProbeFailed,  // a probe that did not tell (the reader answered otherwise): read instead
    kRead,         // a read: `reason` its outcome; with a card read, `card` what tells it apart
    kReaderLost,   // the reader did not answer its health check after a failed poll: `reason`
    kReaderBack,   // the reader was initialised again
  };
  Poll poll = Poll::kRead;
  Reason reason = Reason::kOk;
  // kRead that read a card (an identity card, with or without its serial number, or an IC
  // card): every string of the record, the kind and its fields, the photo's digest, the IC
  // number, in one text (WatchFactsOf).
  std::string card;
  // kProbeCard: the chip that answered the select, in hex; empty when the reader gave no
  // select information that tells chips apart (all zero), so that every poll reads.
  std::string chip;
};

struct WatchVerdict {
  WatchEvent event = WatchEvent::kNone;
  Reason reason = Reason::kOk;  // kRefused, kReaderLost
  unsigned long long placement = 0;
  bool cardGone = false;  // kReaderLost: a card told (or refused) went with the reader
};

class CardWatch {
 public:
  // `canProbe`: the reader offers the probe (ReaderSession::CanProbe); else every poll reads.
  explicit CardWatch(bool canProbe) : canProbe_(canProbe), readNext_(!canProbe) {}

  WatchStep NextStep() const;
  // False while NextStep() is a step of the poll just begun, to be done at once.
  bool PollDone() const { return pollDone_; }
  WatchVerdict Take(const WatchFacts& facts);

  // Forgets what lies on the reader, as when nobody watched for a while: the next poll looks
  // afresh and tells what it finds (its card as new, with a new number, or no card). The
  // placement numbers go on rising.
  void Restart();
  // The placement of the card that lies there (told or refused), or 0.
  unsigned long long placement() const { return placement_; }

 private:
  enum class Known { kNothing, kUnknown, kCard, kRefused };
  WatchVerdict Verdict(WatchEvent event, Reason reason = Reason::kOk) const;
  WatchVerdict TakeRead(const WatchFacts& facts);
  WatchVerdict Gone();
  WatchVerdict Refused(Reason reason);
  unsigned long long NewPlacement() { return placement_ = ++lastPlacement_; }

  bool canProbe_;
  Known known_ = Known::kUnknown;    // what the last polls left on the reader
  std::string card_;                 // kCard: the card told
  Reason refusedFor_ = Reason::kOk;  // kRefused: why
  std::string chip_;                 // kCard, kRefused: the chip of that card, if a probe saw it
  std::string probedChip_;           // the chip the probe of this poll saw, for the read after it
  unsigned long long placement_ = 0;
  unsigned long long lastPlacement_ = 0;
  bool lost_ = false;
  bool readNext_;  // the next step is a read (not a probe)
  bool pollDone_ = true;
  bool failedOnce_ = false;  // the last read failed, with a card there: tried once more
};

// The facts of a probe for Take(): kProbeCard with the chip in hex (empty when all its bytes
// are zero, which tells no chip from another), kProbeNoCard, or kProbeFailed.
WatchFacts WatchFactsOf(const CardProbe& probe);

// The facts of a read for Take(): kRead with its reason and, for a card read, what tells it
// apart (the photo's digest from the file the read filed).
WatchFacts WatchFactsOf(const ReadOutcome& outcome);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_CARD_WATCH_H_
