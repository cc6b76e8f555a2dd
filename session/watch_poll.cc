// A step of a card watch on the reader.
#include "session/watch_poll.h"

#include "device/module_texts.h"
#include "session/texts.h"

namespace cardlink {
namespace {

// The module's text of result code `code`, as the module shows it; empty for another code.
std::string ResultCodeText(int code) {
  for (const sdt_texts::ResultCodeRow& row : sdt_texts::kResultCodeRows) {
    if (row.code == code) return ModuleText(row.message.number);
  }
  return std::string();
}

// `text` without the full stop that ends it, to be said inside a sentence.
std::string WithoutFullStop(std::string text) {
  for (const std::string stop : {"。", "！", ".", "!"}) {
    if (text.size() >= stop.size() &&
        text.compare(text.size() - stop.size(), stop.size(), stop) == 0) {
      text.erase(text.size() - stop.size());
      break;
    }
  }
  return text;
}

// Whether a read that read nothing says anything of the reader: no card and a refused type are
// the reader's own answers.
bool ReadAsksForCheck(const ReadOutcome& outcome, const WatchFacts& facts) {
  return facts.card.empty() && outcome.code != Reason::kNoCard &&
         outcome.code != Reason::kCardTypeUnsupported;
}

}  // namespace

WatchPollStep RunWatchStep(WatchStep step, ReaderSession* session, const ReadRequest& request) {
  WatchPollStep taken;
  std::string said;
  bool check = false;
  if (step == WatchStep::kProbe) {
    const CardProbe probe = session->Probe();
    taken.facts = WatchFactsOf(probe);
    check = taken.facts.poll == WatchFacts::Poll::kProbeFailed;
    said = ResultCodeText(probe.code);
  } else {
    taken.read = true;
    taken.outcome = session->Read(request);
    taken.facts = WatchFactsOf(taken.outcome);
    check = ReadAsksForCheck(taken.outcome, taken.facts);
    said = taken.outcome.lastError;
  }
  if (check && session->device()->check() != 0) {
    ReadFacts lost;
    lost.stage = ReadStage::kCheckFailed;
    taken.facts = WatchFacts();
    taken.facts.poll = WatchFacts::Poll::kReaderLost;
    taken.facts.reason = JudgeRead(lost).code;
    taken.why = said.empty() ? Say(Text::kReaderDoesNotAnswer)
                             : Say(Text::kReaderDoesNotAnswerSaying, {WithoutFullStop(said)});
  }
  return taken;
}

}  // namespace cardlink
