// The reader's message boxes as the tool records and shows them.
//
// RecordedMessage is one message box as the operator saw it. MessageTally keeps the distinct
// messages of a run in the order they were first shown, each with the number of times it was
// shown, so that a watch of weeks keeps a list as long as the module has texts. NoticeEcho
// prints messages on stderr: a run of the same message as one line with its count, and, in a
// watch, a message shown before only counted, with a summary at the end.
#ifndef CARDLINK_SESSION_NOTICES_H_
#define CARDLINK_SESSION_NOTICES_H_

#include <cstdio>
#include <string>
#include <vector>

#include "session/output.h"

namespace cardlink {

// One message box as the operator saw it; texts in UTF-8.
struct RecordedMessage {
  std::string form;  // "notice", "failure" or "question"
  std::string text;
  unsigned buttons = 0;
  std::string answer;  // "ok", "yes" or "no"
  bool asked = false;  // a question put to the operator (not answered by the tool)
  bool SameAs(const RecordedMessage& other) const {
    return form == other.form && text == other.text && buttons == other.buttons &&
           answer == other.answer;
  }
};

// `text` without the question it ends with ("... Show this message again next time?"): up to
// the end of the sentence before it. A text that ends with no question, or is one question
// alone, as it is.
std::string WithoutQuestion(const std::string& text);

class MessageTally {
 public:
  void Add(const RecordedMessage& message, long times = 1);
  void AddAll(const MessageTally& other);
  // [{"form", "text", "buttons", "answer", "count"}, ...]
  Json ToJson() const;
  bool empty() const { return entries_.empty(); }

  struct Entry {
    RecordedMessage message;
    long count;
  };
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

class NoticeEcho {
 public:
  explicit NoticeEcho(std::FILE* out) : out_(out) {}
  // Off: nothing is printed (JSON output).
  void set_enabled(bool enabled) { enabled_ = enabled; }
  // On (a watch): a message printed once in this run is only counted afterwards.
  void set_quiet_repeats(bool quiet) { quietRepeats_ = quiet; }

  void Add(const RecordedMessage& message);
  // Prints the pending run of one message: "[form] text" or "[form] text (N times)".
  void Flush();
  // Prints, for each message that was held back as a repeat, how often it was shown in all.
  void PrintRepeatSummary();

 private:
  void Print(const RecordedMessage& message, long count);

  std::FILE* out_;
  bool enabled_ = true;
  bool quietRepeats_ = false;
  bool hasPending_ = false;
  RecordedMessage pending_;
  long pendingCount_ = 0;
  MessageTally shown_;     // what was printed, with every showing counted
  bool heldBack_ = false;  // a repeat was counted but not printed
};

}  // namespace cardlink

#endif  // CARDLINK_SESSION_NOTICES_H_
