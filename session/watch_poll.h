// One step of a card watch on a ReaderSession, as the tool's watch and the service's take it:
// the probe or the read that CardWatch::NextStep() names, and the facts for CardWatch::Take().
//
// A step that failed (a probe that could not tell, a read that read nothing for a reason other
// than no card or a card type refused) asks the reader's health check; a reader that does not
// answer it gives kReaderLost with the reason "reader-not-found" and, in `why`, what the
// reader last said (the read's failure, or the text of the probe's result code). The kInitialize
// step is the caller's: it initialises the reader again on its own schedule and, once that
// succeeds, hands kReaderBack to the watch.
#ifndef CARDLINK_SESSION_WATCH_POLL_H_
#define CARDLINK_SESSION_WATCH_POLL_H_

#include <string>

#include "session/card_watch.h"
#include "session/reader_session.h"

namespace cardlink {

struct WatchPollStep {
  WatchFacts facts;
  bool read = false;    // a read was made: its outcome follows
  ReadOutcome outcome;  // with read
  std::string why;      // kReaderLost: why, in words (UTF-8)
};

// Runs `step` (kProbe or kRead, the read asked with `request`) on `session`.
WatchPollStep RunWatchStep(WatchStep step, ReaderSession* session, const ReadRequest& request);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_WATCH_POLL_H_
