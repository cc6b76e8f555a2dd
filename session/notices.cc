// Tallies of message boxes and their echo on stderr.
#include "session/notices.h"

#include "session/texts.h"

namespace cardlink {
namespace {

// A message's form and answer as the operator reads them; the JSON keeps the names.
std::string Shown(const std::string& word) {
  if (word == "notice") return Say(Text::kFormNotice);
  if (word == "failure") return Say(Text::kFormFailure);
  if (word == "question") return Say(Text::kFormQuestion);
  if (word == "yes") return Say(Text::kAnswerYes);
  if (word == "no") return Say(Text::kAnswerNo);
  // Other words, such as the answer "ok", are shown as they are.
  return word;
}

}  // namespace

void MessageTally::Add(const RecordedMessage& message, long times) {
  for (Entry& entry : entries_) {
    // SameAs leaves `asked` out, so an entry keeps that flag from the first showing.
    if (entry.message.SameAs(message)) {
      entry.count += times;
      return;
    }
  }
  entries_.push_back({message, times});
}

void MessageTally::AddAll(const MessageTally& other) {
  for (const Entry& entry : other.entries_) Add(entry.message, entry.count);
}

Json MessageTally::ToJson() const {
  Json list = Json::array();
  for (const Entry& entry : entries_) {
    const RecordedMessage& m = entry.message;
    list.push_back({{"form", m.form},
                    {"text", m.text},
                    {"buttons", m.buttons},
                    {"answer", m.answer},
                    {"count", entry.count}});
  }
  return list;
}

void NoticeEcho::Add(const RecordedMessage& message) {
  // Nothing is printed while the same message repeats. For A, A, B the arrival of B prints A with
  // its count of 2 and holds B back, so the caller must call Flush at the end or the last run
  // stays unprinted.
  if (hasPending_ && pending_.SameAs(message)) {
    ++pendingCount_;
    return;
  }
  Flush();
  pending_ = message;
  pendingCount_ = 1;
  hasPending_ = true;
}

void NoticeEcho::Flush() {
  if (!hasPending_) return;
  hasPending_ = false;
  bool seen = false;
  for (const MessageTally::Entry& entry : shown_.entries()) {
    // Must be settled before the message joins shown_, or it would find itself there.
    seen = seen || entry.message.SameAs(pending_);
  }
  shown_.Add(pending_, pendingCount_);
  // The tally already has the count, so a repeat kept quiet still appears in the summary.
  if (seen && quietRepeats_) {
    heldBack_ = true;
    return;
  }
  Print(pending_, pendingCount_);
}

void NoticeEcho::PrintRepeatSummary() {
  // Flushed first, since the last run may itself be a repeat that sets heldBack_.
  Flush();
  if (!heldBack_ || !enabled_) return;
  for (const MessageTally::Entry& entry : shown_.entries()) {
    if (entry.count < 2) continue;
    std::fprintf(
        out_, "%s\n",
        Say(Text::kLineShownInAll, {Shown(entry.message.form), PrintableLine(entry.message.text),
                                    std::to_string(entry.count)})
            .c_str());
  }
}

void NoticeEcho::Print(const RecordedMessage& message, long count) {
  if (!enabled_) return;
  std::string line = "[" + Shown(message.form) + "] " + PrintableLine(message.text);
  if (count > 1) line = Say(Text::kLineTimes, {line, std::to_string(count)});
  // The answer is added only to questions that the tool answered itself.
  if (message.form == "question" && !message.asked) {
    line = Say(Text::kLineAnswered, {line, Shown(message.answer)});
  }
  std::fprintf(out_, "%s\n", line.c_str());
}

}  // namespace cardlink
