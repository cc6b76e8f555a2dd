// The outcome of a read: facts in, the verdict out, one table of cases.
#include "session/read_outcome.h"

#include <functional>
#include <string>
#include <vector>

#include "device/module_texts.h"
#include "gtest/gtest.h"
#include "session/reader_session.h"
#include "session/texts.h"

namespace cardlink {
namespace {

// Checks the outcome rules by tables: facts go in, and the verdict or exit code that comes out is
// compared with literal values, so a changed exit code or English wording shows up here. The
// builders GoodRead, NothingRead and Stage give a starting set of facts, and With changes single
// facts for one case. Notices are given as the module's texts and turned into numbers by
// IdentifyModuleNotice before JudgeRead sees them. The later tests cover the working folder's
// explanations, the exit code of a run, and the notice numbers themselves.
const char kPhoto[] = "img/P110101199001011234.bmp";
// Expected word for word in photoError. Its number plays no part, because a good result returns
// from JudgeCall before the notices are sorted.
const char kPhotoNotFiled[] = "相片未能存入img目录";
// Has to match the module's own text exactly: an unrecognised text would fall to the default rule
// and give read-failed instead of working-folder.
const char kFolderBusy[] = "未能独占相片工作目录（另一读卡正在使用）";

// A read of a resident card whose photo was filed; each case changes what it names.
ReadFacts GoodRead() {
  // All three facts are needed for a clean verdict: result gives the kind, while recordRead and
  // the photo name together make headFileIsThisRead true. Without the name the same read ends as
  // photo-not-filed with exit code 4.
  ReadFacts facts;
  facts.result = true;
  facts.recordRead = true;
  facts.headFileName = kPhoto;
  return facts;
}

// A read that found no card.
ReadFacts NothingRead() {
  // With every other fact at its default, JudgeCall runs through to its last line and answers
  // no-card. The failure cases start here and add only the facts that should change that.
  ReadFacts facts;
  facts.result = false;
  return facts;
}

// For the steps at which no card read is judged; the facts of a read stay at their defaults, as
// JudgeRead does not look at them there.
ReadFacts Stage(ReadStage stage, const std::function<void(ReadFacts*)>& change = nullptr) {
  ReadFacts facts;
  facts.stage = stage;
  // Calling an empty std::function throws, so a stage without a change has to skip the call.
  if (change) change(&facts);
  return facts;
}

// Takes the facts by value, so each case changes its own copy. Unlike Stage it has no default for
// the change and needs a callable one.
ReadFacts With(ReadFacts facts, const std::function<void(ReadFacts*)>& change) {
  change(&facts);
  return facts;
}

// One row of the table: the facts, then the verdict expected of them, in the order in which the
// rows are written.
struct Case {
  const char* what;
  ReadFacts facts;
  ReadKind kind;
  const char* reason;
  int exitCode;
  std::string lastError;
  bool headFileIsThisRead;
  std::string photoError;
  // The default lets a row end at photoError; only the two decoder failures spell out true.
  bool reasonSaysCardRead = false;
};

// Runs each row through JudgeRead and compares the whole verdict apart from the folder fields,
// which the next test covers.
TEST(ReadOutcome, JudgesEveryRead) {
  // The verdict's words in English; the module's notices, facts here, are its default texts.
  LoadTexts(CARDLINK_LANG_DIR "/en.ini", "");
  const std::string noCard =
      "no card on the reader: place a card on the reader, or take it off and place it again";
  // The lead-in that FailedWithNotice puts before a notice which itself speaks of success; the two
  // rows that use it append the notice.
  const std::string notAccepted =
      "the reader library answered the card's select or read with a result the module does not "
      "accept: ";
  // The rows follow the order of the rules, from a good read through the failures of a call to the
  // stages before a read and the health check.
  const Case cases[] = {
      {"a card read, its photo filed", GoodRead(), ReadKind::kCard, "ok", 0, "", true, ""},
      {"a card read, its photo not filed, with the module's notice",
       With(GoodRead(),
            [&](ReadFacts* f) {
              f->headFileName.clear();
              // With a notice present, photoError repeats it; the next row has none and gets the
              // fallback wording.
              f->failureNotice = kPhotoNotFiled;
            }),
       ReadKind::kCard, "photo-not-filed", 4, "", false, kPhotoNotFiled},
      {"a card read, no photo filed and no notice",
       With(GoodRead(), [](ReadFacts* f) { f->headFileName.clear(); }), ReadKind::kCard,
       "photo-not-filed", 4, "", false, "the module did not say why"},
      {"a good read beside an IC card's event is the identity card's",
       With(GoodRead(),
            [](ReadFacts* f) {
              // The result is tested first, so the event changes nothing. Were the IC card tested
              // earlier, this row would give ic-card with exit code 5.
              f->icCardRead = true;
              f->icNumber = "42";
            }),
       ReadKind::kCard, "ok", 0, "", true, ""},
      {"no card", NothingRead(), ReadKind::kFailed, "no-card", 1, noCard, false, ""},
      {"no card: a photo name then is not this read's",
       With(NothingRead(), [](ReadFacts* f) { f->headFileName = kPhoto; }), ReadKind::kFailed,
       "no-card", 1, noCard, false, ""},
      {"unsupported card type, even with an IC card's event",
       With(NothingRead(),
            [](ReadFacts* f) {
              f->type = 2;
              // The type is tested before the IC card event set below, so the event does not win.
              // The reason is the module's text with the type number after it, here "(card type
              // 2)".
              f->typeSupported = false;
              f->typeUnsupportedText = "指定的硬件不支持这种卡类型！";
              f->icCardRead = true;
            }),
       ReadKind::kFailed, "card-type-unsupported", 1, "指定的硬件不支持这种卡类型！ (card type 2)",
       false, ""},
      {"serial number required, no open-inside mode",
       With(NothingRead(),
            [](ReadFacts* f) {
              // A record without a good result is what marks a missing serial number; openinif
              // stays 0, which selects the wording that no exchange was tried.
              f->recordRead = true;
              // The photo was filed although the read failed, so the name still counts as this
              // read's and photoError stays empty.
              f->headFileName = kPhoto;
            }),
       ReadKind::kSerialMissing, "serial-missing", 1,
       "the card was read, but its serial number was not: it is read over the serial line only "
       "in the open-inside mode ([common] openinif=1), and no exchange was tried",
       true, ""},
      {"serial number required, the reader gave none, no photo",
       With(NothingRead(),
            [](ReadFacts* f) {
              f->recordRead = true;
              // Any value but 0 selects the other wording, which names the port, 1001 here. The
              // photo name is left empty as well, yet the reason stays serial-missing with exit
              // code 1, because only a good card is turned into photo-not-filed.
              f->openinif = 1;
              f->port = 1001;
            }),
       ReadKind::kSerialMissing, "serial-missing", 1,
       "the card was read, but the reader gave no serial number over the serial line of port 1001",
       false, "the module did not say why"},
      {"an IC card instead",
       With(NothingRead(),
            [](ReadFacts* f) {
              f->icCardRead = true;
              // The number is text and is shown as it came, leading zeros included.
              f->icNumber = "0000000042";
            }),
       ReadKind::kIcCard, "ic-card", 5,
       "no card on the reader, but an IC card was read instead, number 0000000042", false, ""},
      {"the reader library fails the read",
       With(NothingRead(), [](ReadFacts* f) { f->failureNotice = "读证/卡操作失败"; }),
       ReadKind::kFailed, "read-failed", 1, "读证/卡操作失败", false, ""},
      {"the select answers with a success text",
       With(NothingRead(), [](ReadFacts* f) { f->failureNotice = "寻找找证/卡成功"; }),
       ReadKind::kFailed, "read-failed", 1, notAccepted + "寻找找证/卡成功", false, ""},
      {"the read answers with the success text",
       With(NothingRead(), [](ReadFacts* f) { f->failureNotice = "操作成功"; }), ReadKind::kFailed,
       "read-failed", 1, notAccepted + "操作成功", false, ""},
      {"the messages could not be parsed",
       With(NothingRead(), [](ReadFacts* f) { f->failureNotice = "解析身份证信息失败"; }),
       ReadKind::kFailed, "read-failed", 1, "解析身份证信息失败", false, ""},
      {"the working folder is busy",
       // Parsed, then the notice: the notice says why.
       With(NothingRead(),
            [](ReadFacts* f) {
              f->failureNotice = kFolderBusy;
              // With both facts set the notice has to win; tested the other way round, this would
              // be reported as photo-decode-failed.
              f->cardParsed = true;
            }),
       ReadKind::kFailed, "working-folder", 1, kFolderBusy, false, ""},
      {"the photo message could not be saved",
       With(NothingRead(),
            [](ReadFacts* f) {
              f->failureNotice = "保存相片文件zp.wlt失败";
              // Again parsed with a notice, but for the other number that leads to working-folder.
              f->cardParsed = true;
            }),
       ReadKind::kFailed, "working-folder", 1, "保存相片文件zp.wlt失败", false, ""},
      {"a card type the module refuses",
       With(NothingRead(), [](ReadFacts* f) { f->failureNotice = "不支持的证件类型 (X)"; }),
       ReadKind::kFailed, "card-type-unsupported", 1, "不支持的证件类型 (X)", false, ""},
      {"the 2023 foreign card",
       With(NothingRead(),
            [](ReadFacts* f) { f->failureNotice = "不支持2023年版外国人永久居留身份证"; }),
       ReadKind::kFailed, "card-type-unsupported", 1, "不支持2023年版外国人永久居留身份证", false,
       ""},
      {"the photo decoder fails: the card was parsed, no notice",
       With(NothingRead(), [](ReadFacts* f) { f->cardParsed = true; }), ReadKind::kFailed,
       "photo-decode-failed", 1,
       "the card was read, but the photo decoder (WltRS.dll) could not decode its photo: place "
       "the card again; if it happens again, check WltRS.dll",
       false, "", true},
      {"the photo decoder lacks GetBmp",
       With(NothingRead(),
            [](ReadFacts* f) {
              f->cardParsed = true;
              // Appended in brackets to the general reason, so the operator sees both the advice
              // and the diagnosis.
              f->decoderProblem = "WltRS.dll will not work: ...";
            }),
       ReadKind::kFailed, "photo-decode-failed", 1,
       "the card was read, but the photo decoder (WltRS.dll) could not decode its photo: place "
       "the card again; if it happens again, check WltRS.dll (WltRS.dll will not work: ...)",
       false, "", true},
      {"the module did not load", Stage(ReadStage::kModuleNotLoaded), ReadKind::kFailed,
       "module-not-loaded", 3, "", false, ""},
      {"a vendor library did not load",
       Stage(ReadStage::kNotInitialized, [](ReadFacts* f) { f->libraryNotLoaded = true; }),
       ReadKind::kFailed, "library-not-loaded", 3, "", false, ""},
      {"no reader on any port", Stage(ReadStage::kNotInitialized), ReadKind::kFailed,
       "reader-not-found", 3, "", false, ""},
      {"a signal before the first read",
       Stage(ReadStage::kInterrupted, [](ReadFacts* f) { f->signal = 15; }), ReadKind::kFailed,
       "interrupted", 143, "interrupted before a read", false, ""},
      {"a usage error", Stage(ReadStage::kUsageError), ReadKind::kFailed, "usage-error", 2, "",
       false, ""},
      {"no answer to the health check", Stage(ReadStage::kCheckFailed), ReadKind::kFailed,
       "reader-not-found", 1,
       "the reader does not answer with its identifier: check that it is "
       "connected",
       false, ""},
      {"an answer to the health check", Stage(ReadStage::kCheckAnswered), ReadKind::kCard, "ok", 0,
       "", false, ""},
      {"an answer, with a decoder that lacks its entry",
       Stage(ReadStage::kCheckAnswered, [](ReadFacts* f) { f->libraryNotLoaded = true; }),
       ReadKind::kFailed, "library-not-loaded", 1, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A notice is known by its text, as the session knows it (the module's default texts).
    ReadFacts facts = c.facts;
    // The number is worked out here and not written in the rows, so the rows also check that the
    // texts are recognised. For an empty notice JudgeCall never looks at the number.
    facts.failureNumber = IdentifyModuleNotice(facts.failureNotice);
    const ReadVerdict verdict = JudgeRead(facts);
    // One side is a std::string so that the characters are compared; two plain char pointers would
    // be compared by address.
    EXPECT_EQ(ReadKindName(verdict.kind), std::string(ReadKindName(c.kind)));
    EXPECT_EQ(verdict.reason, c.reason);
    EXPECT_EQ(verdict.exitCode, c.exitCode);
    EXPECT_EQ(verdict.lastError, c.lastError);
    EXPECT_EQ(verdict.headFileIsThisRead, c.headFileIsThisRead);
    EXPECT_EQ(verdict.photoError, c.photoError);
    EXPECT_EQ(verdict.reasonSaysCardRead, c.reasonSaysCardRead);
  }
}

// Which failures the working folder may explain, at which step, and how what it showed is
// said: after the reason, or for the decoder in place of "could not decode".
TEST(ReadOutcome, TheWorkingFolderExplainsOnlyItsOwnFailures) {
  // Each row holds the verdict's mark and step, and the reasons as they should read after a
  // problem was added.
  struct FolderCase {
    const char* what;
    ReadFacts facts;
    bool mayExplain;
    FolderStep step;
    std::string lastError;   // after a problem at /w/x was added
    std::string photoError;  // likewise
  };
  // The texts are loaded again so that this test also passes when it is run alone.
  LoadTexts(CARDLINK_LANG_DIR "/en.ini", "");
  // The path, the problem and the remedy set below, joined as the expected reasons show them:
  // "/w/x", "is in the way" and "move it", after a colon that ties them to the reason before.
  const std::string said = ": /w/x is in the way: move it";
  const FolderCase cases[] = {
      {"the lock not had",
       With(NothingRead(), [](ReadFacts* f) { f->failureNotice = kFolderBusy; }), true,
       FolderStep::kLock, kFolderBusy + said, ""},
      {"the photo message not saved",
       With(NothingRead(), [](ReadFacts* f) { f->failureNotice = "保存相片文件zp.wlt失败"; }), true,
       FolderStep::kPhotoMessage, "保存相片文件zp.wlt失败" + said, ""},
      {"the decoder failed", With(NothingRead(), [](ReadFacts* f) { f->cardParsed = true; }), true,
       FolderStep::kDecodedBitmap,
       "the card was read, but the photo decoder (WltRS.dll) could not write its bitmap" + said,
       ""},
      {"the photo not filed",
       With(GoodRead(),
            [](ReadFacts* f) {
              f->headFileName.clear();
              // The read itself is good, so lastError stays empty and the folder's words go to
              // photoError.
              f->failureNotice = kPhotoNotFiled;
            }),
       true, FolderStep::kFiling, "", kPhotoNotFiled + said},
      {"no card", NothingRead(), false, FolderStep::kLock,
       "no card on the reader: place a card on the reader, or take it off and place it again", ""},
      {"the reader library failed the read",
       With(NothingRead(), [](ReadFacts* f) { f->failureNotice = "读证/卡操作失败"; }), false,
       FolderStep::kLock, "读证/卡操作失败", ""},
      {"a good read", GoodRead(), false, FolderStep::kLock, "", ""},
  };
  FolderProblem problem;
  // A path that is not empty is what makes ExplainByWorkingFolder act at all.
  problem.path = "/w/x";
  problem.problem = "is in the way";
  problem.remedy = "move it";
  problem.found = true;
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    ReadFacts facts = c.facts;
    facts.failureNumber = IdentifyModuleNotice(facts.failureNotice);
    ReadVerdict verdict = JudgeRead(facts);
    EXPECT_EQ(verdict.folderMayExplain, c.mayExplain);
    // Where the folder explains nothing, the step is only the default and means nothing, so it is
    // not compared.
    if (c.mayExplain) {
      EXPECT_EQ(static_cast<int>(verdict.folderStep), static_cast<int>(c.step));
    }
    // Nothing seen leaves the reasons as they are.
    ReadVerdict unexplained = verdict;
    // An empty path returns before anything is changed. The call works on a copy, which leaves the
    // verdict fresh for the real problem below.
    ExplainByWorkingFolder(FolderProblem(), &unexplained);
    EXPECT_EQ(unexplained.lastError, verdict.lastError);
    EXPECT_EQ(unexplained.photoError, verdict.photoError);
    // The same problem is offered to every row; those not marked folderMayExplain must ignore it
    // and keep their reasons.
    ExplainByWorkingFolder(problem, &verdict);
    EXPECT_EQ(verdict.lastError, c.lastError);
    EXPECT_EQ(verdict.photoError, c.photoError);
    // The problem is stored only in a verdict it may explain, so the other rows keep an empty
    // path.
    EXPECT_EQ(verdict.workingFolder.path, c.mayExplain ? "/w/x" : "");
  }
}

// The exit code of a run of several reads, from the reads it showed.
TEST(ReadOutcome, TheWorstShownReadDecidesARunAndCardsDecideAWatch) {
  // The arguments of one RunTally::Shown call.
  struct Shown {
    ReadKind kind;
    int exitCode;
    bool photoNotFiled;
  };
  // The four kinds of read a run can show here, with the exit codes 0, 4, 1 and 5 that JudgeRead
  // gives them.
  const Shown good{ReadKind::kCard, 0, false};
  const Shown unfiled{ReadKind::kCard, 4, true};
  const Shown failed{ReadKind::kFailed, 1, false};
  const Shown ic{ReadKind::kIcCard, 5, false};
  // Reads are counted in the order listed, which matters: the same two reads, an IC card and a
  // photo not filed, give 5 or 4 depending on which came first.
  struct Case {
    const char* what;
    bool watch;
    std::vector<Shown> reads;
    int exitCode;
  } cases[] = {
      {"one good read", false, {good}, 0},
      {"a failed read after a good one", false, {good, failed}, 1},
      {"a good read after a failed one", false, {failed, good}, 1},
      {"a photo not filed among good reads", false, {good, unfiled, good}, 4},
      {"the first of an IC card and a photo not filed", false, {ic, unfiled}, 5},
      {"the first of a photo not filed and an IC card", false, {unfiled, ic}, 4},
      {"a failed read after a photo not filed", false, {unfiled, failed}, 1},
      {"a watch's cards, one photo not filed", true, {good, unfiled}, 4},
      {"a watch's cards outweigh a failed poll shown", true, {failed, good}, 0},
      {"a watch that saw only an IC card", true, {ic}, 5},
      {"a watch that saw nothing", true, {}, 1},
      {"a watch that saw only failed reads", true, {failed}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunTally tally;
    tally.watch = c.watch;
    // A failed read and then a good one leave worstExit at 1 with one card counted; a plain run
    // then ends with 1, while a watch ends with 0 because it saw a card.
    for (const Shown& read : c.reads) tally.Shown(read.kind, read.exitCode, read.photoNotFiled);
    // With no reads at all the tally is untouched, and a watch turns its 0 into 1.
    EXPECT_EQ(RunExitCode(tally), c.exitCode);
  }
}

// The notices a verdict tells apart are the module's own texts, by their numbers: each number
// names the module's text for the result code it stands for.
TEST(ReadOutcome, EachNoticeIsTheModulesTextForItsCode) {
  // Ties a notice number to the result code whose row in the module's table carries that text.
  struct Case {
    ModuleNotice notice;
    int code;  // the result code whose text it is; 0: a notice of its own
  } cases[] = {
      {kNoticeLibrariesNotLoaded, 0},  {kNoticeSucceeded, 144},
      {kNoticeCardFound, 159},         {kNoticePhotoMessageNotSaved, 241},
      {kNoticeMessagesNotParsed, 242}, {kNoticeWorkingFolderBusy, 243},
      {kNoticePhotoNotFiled, 244},     {kNoticeForeign2023Refused, 245},
      {kNoticeCardTypeRefused, 246},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    // Stops the test if the number has no text, since the checks after it would say little.
    ASSERT_NE(sdt_texts::MessageOf(c.notice), nullptr);
    if (c.code == 0) {
      // Compares addresses, so the number must lead to that very message and not to another with
      // equal words. Having no result code, it skips the search below.
      EXPECT_EQ(sdt_texts::MessageOf(c.notice), &sdt_texts::kLibrariesNotLoaded);
      continue;
    }
    // A start value that no row of the cases expects, so a number missing from the module's table
    // fails the comparison instead of passing by chance.
    int code = -1000;
    for (const sdt_texts::ResultCodeRow& row : sdt_texts::kResultCodeRows) {
      // The search does not stop at a match, so if several rows carried the number, the last one
      // would count. For 975 it should end with 144.
      if (row.message.number == c.notice) code = row.code;
    }
    EXPECT_EQ(code, c.code);
  }
}

}  // namespace
}  // namespace cardlink
