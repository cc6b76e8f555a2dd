// Printable terminal text and the echo of the reader's messages.
#include "session/output.h"

#include <cstdio>
#include <string>

#include "gtest/gtest.h"
#include "session/notices.h"
#include "session/texts.h"

namespace cardlink {
namespace {

// Bytes that do not form valid UTF-8 are replaced one for one: the overlong pair and the cut-off
// sequence each give two U+FFFD, the surrogate three. A control that is validly encoded gives a
// single U+FFFD, even when it takes two bytes as C2 9B does. A tab becomes a blank, and a valid
// four-byte character passes unchanged.
TEST(PrintableTest, ReplacesWhatCouldSteerATerminal) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"陈思远 110105199003071239", "陈思远 110105199003071239"},
      {"a\x1b[2Jb", "a" + r + "[2Jb"},  // ESC: clear the screen
      {"a\xC2\x9B"
       "2Jb",
       "a" + r + "2Jb"},  // CSI as a C1 control in UTF-8
      {"line\rover\nnext\x7F", "line" + r + "over" + r + "next" + r},
      {"tab\there", "tab here"},
      {"\xC0\xAF", r + r},          // overlong "/"
      {"\xE4\xBA", r + r},          // cut short
      {"\xED\xA0\x80", r + r + r},  // a surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.in), c.out) << c.in;
}

// A catalogue's continued lines come joined with line breaks: on a terminal they are one line,
// a blank where each break was; everything else as Printable has it.
TEST(PrintableTest, ALineBreakInAMessageIsABlank) {
  // The expected marks show that folding line breaks does not bypass the control filter: ESC still
  // becomes U+FFFD. CR LF counts as one break, and a blank already standing before a break is not
  // doubled.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"connected to the computer\nand that its driver",
       "connected to the computer and that its driver"},
      {"one\r\ntwo\rthree", "one two three"},
      {"ends with a blank \nand goes on", "ends with a blank and goes on"},
      {"\x1b[2J\nnext", r + "[2J next"},
      {"打开失败。\n请检查", "打开失败。 请检查"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableLine(c.in), c.out) << c.in;
}

// Runs `run` on an echo that writes to a temporary file and returns the bytes written. The file is
// read while the echo still exists, so a callback has to call Flush itself for a message still
// being counted.
std::string Echoed(void (*run)(NoticeEcho&)) {
  // The texts are loaded before the echo runs, because the expected lines contain catalogue words
  // such as "times".
  LoadTexts(CARDLINK_LANG_DIR "/en.ini", CARDLINK_LANG_DIR "/zh_CN.ini");
  std::FILE* file = std::tmpfile();
  NoticeEcho echo(file);
  run(echo);
  // Switching a stream from writing to reading needs a flush or a reposition in between.
  std::fflush(file);
  std::rewind(file);
  std::string text;
  // `c` is an int so that EOF stays distinct from every byte value.
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

// The answer "ok" leaves no trace in the expected lines; a test that wants the answer shown sets
// another one.
RecordedMessage Notice(const std::string& text, const char* form = "notice") {
  RecordedMessage message;
  message.form = form;
  message.text = text;
  message.answer = "ok";
  return message;
}

TEST(NoticeEchoTest, ARunOfOneMessageIsOneLineWithItsCount) {
  EXPECT_EQ(Echoed([](NoticeEcho& echo) {
              // The count is known only once the run ends: here the different message ends the
              // first run, and Flush ends the second.
              for (int i = 0; i < 32; ++i) echo.Add(Notice("Port open failed", "failure"));
              echo.Add(Notice("no port"));
              echo.Flush();
            }),
            "[failure] Port open failed (32 times)\n[notice] no port\n");
}

TEST(NoticeEchoTest, AWatchPrintsAMessageOnceAndSumsItUp) {
  EXPECT_EQ(Echoed([](NoticeEcho& echo) {
              echo.set_quiet_repeats(true);
              // Ten messages come in, but only two lines and two sums go out. Flush at the end of
              // each poll does not make the echo forget what it has already printed.
              for (int poll = 0; poll < 5; ++poll) {
                echo.Add(Notice("read failed", "failure"));
                echo.Add(Notice("place the card"));
                echo.Flush();
              }
              echo.PrintRepeatSummary();
            }),
            "[failure] read failed\n[notice] place the card\n"
            "[failure] read failed: shown 5 times in all\n"
            "[notice] place the card: shown 5 times in all\n");
}

// The echo speaks the run's language; a message's own text is the module's, in the same one.
TEST(NoticeEchoTest, SaysFormsAndCountsInTheRunsLanguage) {
  LoadTexts(CARDLINK_LANG_DIR "/zh_CN.ini", "");
  std::FILE* file = std::tmpfile();
  NoticeEcho echo(file);
  for (int i = 0; i < 3; ++i) echo.Add(Notice("读证/卡操作失败", "failure"));
  RecordedMessage question =
      Notice("打开读卡器失败(配置文件=a.ini)。下次是否继续提示？", "question");
  question.answer = "no";
  echo.Add(question);
  RecordedMessage asked = Notice("下次是否继续提示？", "question");
  asked.answer = "yes";
  asked.asked = true;
  echo.Add(asked);
  echo.Flush();
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  EXPECT_EQ(text,
            "[失败] 读证/卡操作失败（3 次）\n"
            "[提示] "
            "打开读卡器失败(配置文件=a.ini)"
            "。（没有询问操作员，工具代答“否”：此后的初始化不再显示这条提示）\n"
            "[询问] 下次是否继续提示？\n");
}

// A question that nobody was asked is shown as the notice it carries: up to the end of the
// sentence before the question.
TEST(NoticeEchoTest, WithoutQuestion) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"打开读卡器失败(配置文件=a.ini)。下次是否继续提示？", "打开读卡器失败(配置文件=a.ini)。"},
      {"读卡器失败！下次是否继续提示？ \n", "读卡器失败！"},
      {"The reader cannot be opened (file=a.ini). Show this message again next time?",
       "The reader cannot be opened (file=a.ini)."},
      {"It failed.\nShow this message again next time?", "It failed."},
      {"No question here.", "No question here."},
      {"下次是否继续提示？", "下次是否继续提示？"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutQuestion(c.text), c.shown) << c.text;
}

TEST(MessageTallyTest, CountsEachDistinctMessageInTheOrderFirstShown) {
  MessageTally tally;
  // The two texts alternate, so the tally has to add up messages that are not adjacent, unlike the
  // echo's runs.
  for (int i = 0; i < 1000; ++i) {
    tally.Add(Notice("b"));
    tally.Add(Notice("a"));
  }
  // The form is part of what makes a message distinct: this "b" gets its own entry with count 1.
  tally.Add(Notice("b", "failure"));
  Json list = tally.ToJson();
  // A wrong size stops the test here, before the entries are indexed.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["text"], "b");
  EXPECT_EQ(list[0]["count"], 1000);
  EXPECT_EQ(list[1]["text"], "a");
  EXPECT_EQ(list[2]["form"], "failure");
  EXPECT_EQ(list[2]["count"], 1);
}

}  // namespace
}  // namespace cardlink
