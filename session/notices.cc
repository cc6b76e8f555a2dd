// Tallies of message boxes and their echo on stderr.
#include "session/notices.h"

#include <cctype>

#include "session/texts.h"

namespace cardlink {
namespace {

// A message's form and answer as the operator reads them; the JSON keeps the names.
std::string Shown(const std::string& word) {
  // The forms and answers are matched by their exact lower-case names, and a word that is none of
  // these comes back unchanged, so an unforeseen form is still shown.
  if (word == "notice") return Say(Text::kFormNotice);
  if (word == "failure") return Say(Text::kFormFailure);
  if (word == "question") return Say(Text::kFormQuestion);
  if (word == "yes") return Say(Text::kAnswerYes);
  if (word == "no") return Say(Text::kAnswerNo);
  return word;
}

// A message's form and text as shown. A question the tool answered without asking is shown as
// the notice it carries and what the tool answered: never as a question the operator did not
// see.
std::string ShownForm(const RecordedMessage& message) {
  // Shown translates whichever name is chosen here, so the swap from question to notice has to
  // come before the translation.
  return Shown(message.form == "question" && !message.asked ? "notice" : message.form);
}
std::string ShownText(const RecordedMessage& message) {
  if (message.form == "question" && !message.asked) {
    // The question is cut off before the text is made one line, because WithoutQuestion also looks
    // for ".\n" as a sentence end, and PrintableLine would have turned that break into a blank.
    return Say(
        message.answer == "yes" ? Text::kLineQuestionAnsweredYes : Text::kLineQuestionAnsweredNo,
        {PrintableLine(WithoutQuestion(message.text))});
  }
  return PrintableLine(message.text);
}

}  // namespace

std::string WithoutQuestion(const std::string& text) {
  std::string trimmed = text;
  // The cast matters: isspace is undefined for negative values, and UTF-8 bytes are negative where
  // char is signed.
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) {
    trimmed.pop_back();
  }
  static const std::string kFullWidthQuestion = "？";
  // The full-width mark takes three bytes in UTF-8, so it is compared as a string. The size test
  // comes first because the subtraction would wrap on a shorter text.
  const bool fullWidth = trimmed.size() >= kFullWidthQuestion.size() &&
                         trimmed.compare(trimmed.size() - kFullWidthQuestion.size(),
                                         kFullWidthQuestion.size(), kFullWidthQuestion) == 0;
  if (!fullWidth && (trimmed.empty() || trimmed.back() != '?')) return text;
  // The end of the sentence before the question.
  size_t cut = std::string::npos;
  // The mark whose sentence ends last wins. ASCII marks count only with a blank or break after
  // them, so the dot in "a.ini" ends nothing. In "It failed.\nShow this?" the dot is at 9, so the
  // cut is 10 and "It failed." is left: ASCII marks stay without their blank, Chinese ones stay
  // with all their bytes.
  for (const char* end : {"。", "！", ". ", "! ", ".\n"}) {
    const size_t at = trimmed.rfind(end);
    if (at == std::string::npos) continue;
    const size_t after = at + (end[0] == '.' || end[0] == '!' ? 1 : std::string(end).size());
    if (cut == std::string::npos || after > cut) cut = after;
  }
  if (cut == std::string::npos) return text;
  return trimmed.substr(0, cut);
}

// A linear search is enough, since the list grows with distinct messages and not with showings. A
// known message keeps its place, which preserves the order of first showing.
void MessageTally::Add(const RecordedMessage& message, long times) {
  for (Entry& entry : entries_) {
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

// Nothing is printed here for the message just added: it waits as the pending run until a
// different one arrives or Flush is called. A caller must therefore end with Flush or
// PrintRepeatSummary, or the last run is lost.
void NoticeEcho::Add(const RecordedMessage& message) {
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
  // This search must come before the Add below, or each message would find itself and count as a
  // repeat.
  for (const MessageTally::Entry& entry : shown_.entries()) {
    seen = seen || entry.message.SameAs(pending_);
  }
  shown_.Add(pending_, pendingCount_);
  // Without quiet repeats, a message that returns after another one is printed again, with the
  // count of its new run alone.
  if (seen && quietRepeats_) {
    heldBack_ = true;
    return;
  }
  Print(pending_, pendingCount_);
}

void NoticeEcho::PrintRepeatSummary() {
  // The pending run must be settled first: it may be the repeat that sets heldBack_, and its count
  // belongs in the totals.
  Flush();
  if (!heldBack_ || !enabled_) return;
  for (const MessageTally::Entry& entry : shown_.entries()) {
    if (entry.count < 2) continue;
    std::fprintf(out_, "%s\n",
                 Say(Text::kLineShownInAll, {ShownForm(entry.message), ShownText(entry.message),
                                             std::to_string(entry.count)})
                     .c_str());
  }
}

void NoticeEcho::Print(const RecordedMessage& message, long count) {
  // The switch is tested only at printing, so the tally goes on counting while the echo is off.
  if (!enabled_) return;
  std::string line = "[" + ShownForm(message) + "] " + ShownText(message);
  if (count > 1) line = Say(Text::kLineTimes, {line, std::to_string(count)});
  std::fprintf(out_, "%s\n", line.c_str());
}

}  // namespace cardlink
