// The identity message read on the simulated reader: port test, find loop, the fault matrix
// of every result code at every step, buffer lengths, the working files and the trace.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>

#include <csignal>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "host/utility.h"
#include "sim/photo.h"
#include "sim/sim.h"
#include "tests/support/read_fixture.h"

namespace {

using sdtsim::Simulator;
using testsupport::Gbk;

std::vector<std::string> EntriesOf(const std::vector<sdtsim::Call>& journal) {
  std::vector<std::string> entries;
  for (const sdtsim::Call& call : journal) entries.push_back(call.entry);
  return entries;
}

int CountOf(const std::vector<sdtsim::Call>& journal, const std::string& entry) {
  int count = 0;
  for (const sdtsim::Call& call : journal) count += call.entry == entry;
  return count;
}

class PersonMsgTest : public readtest::ReadFixture {
 protected:
  void SetUp() override {
    ReadFixture::SetUp();
    ASSERT_TRUE(Initialize());
  }
  long Read() {
    ClearAll();
    return reader->GetPersonMsgA(&info_, "photo.bmp");
  }
  void ExpectLastResult(int code) { EXPECT_TRUE(testsupport::LastResultIs(*reader, code)); }
  // The failure notices shown, as their texts.
  std::vector<std::string> FailureNotices() {
    std::vector<std::string> texts;
    for (const MessageBoxCall& call : boxes()) {
      EXPECT_EQ(call.form, MessageBoxCall::kFailure);
      EXPECT_EQ(call.buttons, 0u);
      EXPECT_EQ(call.flags, 0u);
      texts.push_back(call.text);
    }
    return texts;
  }

  PERSONINFOA info_;
};

TEST_F(PersonMsgTest, PortOutsideTheTestMakesNoCallAndKeepsTheLastResult) {
  Simulator::Instance().RemoveCard(1001);
  ASSERT_EQ(Read(), -1);  // last result 128
  for (int port : {0, -1, 1017, -2147483647 - 1}) {
    reader->port = port;
    EXPECT_EQ(Read(), -1) << port;
    EXPECT_TRUE(Simulator::Instance().Journal().empty()) << port;
    EXPECT_TRUE(boxes().empty()) << port;
    EXPECT_TRUE(traceMessages().empty()) << port;
    ExpectLastResult(128);
  }
  // 17..1000 pass the test and reach the library.
  for (int port : {17, 1000, 1016, 1}) {
    reader->port = port;
    Read();
    const auto journal = Simulator::Instance().Journal();
    ASSERT_FALSE(journal.empty()) << port;
    EXPECT_EQ(journal[0], (sdtsim::Call{"SDT_StartFindIDCard", port, {0}})) << port;
  }
}

struct FindLoopCase {
  const char* what;
  int tryCount;
  bool card;
  std::vector<std::pair<std::string, int>> scripts;  // entry, result (once each, in order)
  long result;
  int lastResult;
  bool notice;
  int finds;
  int selects;
  int resets;
};

class FindLoop : public PersonMsgTest, public testing::WithParamInterface<FindLoopCase> {};

TEST_P(FindLoop, TriesResetsAndTheLastTryDecide) {
  const FindLoopCase& c = GetParam();
  ASSERT_TRUE(Reinitialize("try-find-card-count=" + std::to_string(c.tryCount)));
  if (!c.card) Simulator::Instance().RemoveCard(1001);
  for (const auto& [entry, code] : c.scripts) Simulator::Instance().ScriptResult(entry, code);
  EXPECT_EQ(Read(), c.result);
  ExpectLastResult(c.lastResult);
  const auto journal = Simulator::Instance().Journal();
  EXPECT_EQ(CountOf(journal, "SDT_StartFindIDCard"), c.finds);
  EXPECT_EQ(CountOf(journal, "SDT_SelectIDCard"), c.selects);
  EXPECT_EQ(CountOf(journal, "SDT_ResetSAM"), c.resets);
  for (const sdtsim::Call& call : journal) {
    if (call.entry == "SDT_ResetSAM") {
      EXPECT_EQ(call, (sdtsim::Call{"SDT_ResetSAM", 1001, {0}}));
    }
  }
  const auto notices = FailureNotices();
  if (c.notice) {
    EXPECT_EQ(notices, std::vector<std::string>{reader->GetErrorInfo(c.lastResult)});
  } else {
    EXPECT_TRUE(notices.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindLoop,
    testing::Values(
        FindLoopCase{"countZeroOneTry", 0, false, {}, -1, 128, false, 1, 0, 0},
        FindLoopCase{"countNegativeOneTry", -5, false, {}, -1, 128, false, 1, 0, 0},
        FindLoopCase{"threeTriesNoCard", 3, false, {}, -1, 128, false, 3, 0, 0},
        FindLoopCase{"selectOnFirstTryEndsLoop", 3, true, {}, 0, 144, false, 1, 1, 0},
        FindLoopCase{
            "resetThenFound", 2, true, {{"SDT_StartFindIDCard", 3}}, 0, 144, false, 2, 1, 1},
        FindLoopCase{"resetOnLastTry", 1, true, {{"SDT_StartFindIDCard", 3}}, -1, 3, true, 1, 0, 1},
        FindLoopCase{
            "selectFailsEveryTry",
            3,
            true,
            {{"SDT_SelectIDCard", 129}, {"SDT_SelectIDCard", 129}, {"SDT_SelectIDCard", 129}},
            -1,
            129,
            true,
            3,
            3,
            0},
        FindLoopCase{"selectFailsThenSucceeds",
                     2,
                     true,
                     {{"SDT_SelectIDCard", 129}},
                     0,
                     144,
                     false,
                     2,
                     2,
                     0},
        // A find of 144 counts only on the last try.
        FindLoopCase{"find144EarlyDoesNotEndLoop",
                     2,
                     false,
                     {{"SDT_StartFindIDCard", 144}},
                     -1,
                     128,
                     false,
                     2,
                     0,
                     0},
        FindLoopCase{"find144OnLastTryReads",
                     1,
                     true,
                     {{"SDT_StartFindIDCard", 144}},
                     0,
                     144,
                     false,
                     1,
                     0,
                     0}),
    [](const testing::TestParamInfo<FindLoopCase>& info) { return info.param.what; });

// In the open-inside mode every call of the read carries the flag last, the security-module
// reset of a find result of 3 included.
// A caller that names no photo path gets -1, never an exception out of the module: the read is
// refused before any vendor call, with no notice and the last result as it was.
TEST_F(PersonMsgTest, NoPhotoPathIsRefusedWithoutAnException) {
  Simulator::Instance().ScriptResult("SDT_ReadBaseMsg", 65);
  ASSERT_EQ(Read(), -1);  // last result 65
  ClearAll();
  long result = 0;
  EXPECT_NO_THROW(result = reader->GetPersonMsgA(&info_, nullptr));
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(Simulator::Instance().Journal().empty());
  EXPECT_TRUE(boxes().empty());
  ExpectLastResult(65);
}

TEST_F(PersonMsgTest, OpenInsideFlagGoesToEveryCall) {
  ASSERT_TRUE(Reinitialize("openinif=1\ntry-find-card-count=2"));
  Simulator::Instance().ScriptResult("SDT_StartFindIDCard", 3);
  EXPECT_EQ(Read(), 0);
  const auto journal = Simulator::Instance().Journal();
  EXPECT_EQ(EntriesOf(journal),
            (std::vector<std::string>{"SDT_StartFindIDCard", "SDT_ResetSAM", "SDT_StartFindIDCard",
                                      "SDT_SelectIDCard", "SDT_ReadBaseMsg", "SDT_ReadNewAppMsg",
                                      "GetBmp"}));
  for (const sdtsim::Call& call : journal) {
    if (call.entry == "GetBmp") continue;
    EXPECT_EQ(call.port, 1001) << call.entry;
    ASSERT_FALSE(call.args.empty()) << call.entry;
    EXPECT_EQ(call.args.back(), 1) << call.entry;
  }
}

TEST_F(PersonMsgTest, SleepsBeforeEveryTryAndNotAfterASelect) {
  using Clock = std::chrono::steady_clock;
  ASSERT_TRUE(Reinitialize("try-find-card-delay=60\ntry-find-card-count=3"));
  Simulator::Instance().RemoveCard(1001);
  auto start = Clock::now();
  EXPECT_EQ(Read(), -1);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(180));

  Simulator::Instance().PlaceCard(1001, [] {
    sdtsim::Card card;
    sdtsim::SampleCard("default", &card);
    return card;
  }());
  start = Clock::now();
  EXPECT_EQ(Read(), 0);
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(60));
  EXPECT_LT(elapsed, std::chrono::milliseconds(120));
}

// The fault matrix: every result code at every step.
enum class Step { kFind, kSelect, kBase, kAdditional, kDecode };

struct Fault {
  Step step;
  int code;
};

const char* EntryOf(Step step) {
  switch (step) {
    case Step::kFind:
      return "SDT_StartFindIDCard";
    case Step::kSelect:
      return "SDT_SelectIDCard";
    case Step::kBase:
      return "SDT_ReadBaseMsg";
    case Step::kAdditional:
      return "SDT_ReadNewAppMsg";
    case Step::kDecode:
      return "GetBmp";
  }
  return "";
}

struct Outcome {
  long result;
  int lastResult;
  bool notice;
};

Outcome Expected(const Fault& f) {
  const int c = f.code;
  switch (f.step) {
    case Step::kFind:
      if (c == 159 || c == 144) return {0, 144, false};  // found, or 144 on the last try
      if (c == 128) return {-1, 128, false};
      return {-1, c, true};
    case Step::kSelect:
      if (c == 144) return {0, 144, false};
      if (c == 128) return {-1, 128, false};  // the last try's result, whatever gave it
      return {-1, c, true};
    case Step::kBase:
      return {-1, c, true};  // 128 included
    case Step::kAdditional:
      return {0, 144, false};
    case Step::kDecode:
      if (c == 1) return {0, 144, false};
      return {-1, c, false};  // no message for a decoder failure
  }
  return {};
}

const int kCodes[] = {144, 145, 159, 1,  2,  3,  5,  16,  17, 33, 35, 36, 128, 129,
                      49,  50,  51,  64, 65, 71, 96, 102, 0,  -1, -2, -3, -4,  -6};

std::vector<Fault> AllFaults() {
  std::vector<Fault> faults;
  for (Step step : {Step::kFind, Step::kSelect, Step::kBase, Step::kAdditional, Step::kDecode}) {
    for (int code : kCodes) {
      // A base read replaced by 144 is no fault: it reads nothing.
      if (step == Step::kBase && code == 144) continue;
      faults.push_back({step, code});
    }
  }
  return faults;
}

// On every host: what the host's parser and file move return decides nothing here.
class FaultMatrix : public PersonMsgTest,
                    public testing::WithParamInterface<std::tuple<testhost::Host, Fault>> {
 protected:
  void SetUp() override {
    testhost::Use(std::get<0>(GetParam()));
    PersonMsgTest::SetUp();
  }
};

TEST_P(FaultMatrix, GivesTheLastResultMessageAndReturn) {
  const Fault& f = std::get<1>(GetParam());
  const Outcome want = Expected(f);
  Simulator::Instance().ScriptResult(EntryOf(f.step), f.code);
  EXPECT_EQ(Read(), want.result);
  ExpectLastResult(want.lastResult);
  const auto notices = FailureNotices();
  if (want.notice) {
    EXPECT_EQ(notices, std::vector<std::string>{reader->GetErrorInfo(f.code)});
  } else {
    EXPECT_TRUE(notices.empty()) << testsupport::Utf8(notices.empty() ? "" : notices[0]);
  }
  // A failing step ends the read: nothing after it is called.
  const auto entries = EntriesOf(Simulator::Instance().Journal());
  if (want.result != 0 && f.step != Step::kDecode) {
    // (a find result of 3 is followed by its security-module reset)
    EXPECT_EQ(entries.back(),
              f.code == 3 && f.step == Step::kFind ? "SDT_ResetSAM" : EntryOf(f.step));
  }
}

std::string FaultName(const testing::TestParamInfo<std::tuple<testhost::Host, Fault>>& info) {
  static const char* const kSteps[] = {"Find", "Select", "Base", "Additional", "Decode"};
  const Fault& fault = std::get<1>(info.param);
  const int code = fault.code;
  return testhost::NameOf(std::get<0>(info.param)) + "_" + kSteps[static_cast<int>(fault.step)] +
         "_" + (code < 0 ? "minus" + std::to_string(-code) : std::to_string(code));
}

INSTANTIATE_TEST_SUITE_P(All, FaultMatrix,
                         testing::Combine(testing::ValuesIn(testhost::Available()),
                                          testing::ValuesIn(AllFaults())),
                         FaultName);

TEST_F(PersonMsgTest, DecodeModeFollowsTheKindOfPort) {
  ASSERT_EQ(Read(), 0);
  EXPECT_EQ(Simulator::Instance().Journal().back(), (sdtsim::Call{"GetBmp", 0, {2}}));

  sdtsim::Card card;
  ASSERT_TRUE(sdtsim::SampleCard("default", &card));
  Simulator::Instance().AttachReader(1, "05.01-20261222-0000001-0000000001");
  Simulator::Instance().PlaceCard(1, card);
  reader->terminate_impl();
  WriteConfigFile("[port]\nfix=1\n[common]\ntry-find-card-delay=0\n");
  ASSERT_TRUE(reader->initialize_impl());
  ASSERT_EQ(reader->port, 1);
  ASSERT_EQ(Read(), 0);
  EXPECT_EQ(Simulator::Instance().Journal().back(), (sdtsim::Call{"GetBmp", 0, {1}}));
}

// The decoder's mode at the ports on either side of 1001: read/identity_steps_test.cc.

// The library may fill the text buffer (512 bytes) and the additional buffer (1024 bytes) to
// their last byte; every byte it reports within them is the card's. A smaller buffer would be
// written beyond its end (which the sanitizer build reports) and would lose the newest address
// that lies in the last bytes of the additional message.
TEST_F(PersonMsgTest, FullBuffersAreTakenToTheirLastByte) {
  sdtsim::Holder holder;
  ASSERT_TRUE(sdtsim::SampleHolder("default", &holder));
  sdtsim::Card card = sdtsim::MakeIdentityCard(holder, 9, {1, 2, 3, 4, 5, 6, 7, 8});
  card.text.resize(512, 0x20);
  // Fourteen 70-byte entries and a last one of 44 bytes (22 characters), which is the newest.
  std::vector<std::uint8_t> additional = sdtsim::EncodeAdditionalMessage("第一次迁入地址");
  additional.resize(980, 0x20);
  for (size_t i = 70; i < 980; i += 2) additional[i + 1] = 0;
  std::vector<std::uint8_t> last = sdtsim::EncodeAdditionalMessage("最后一次迁入的地址");
  additional.insert(additional.end(), last.begin(), last.begin() + 44);
  ASSERT_EQ(additional.size(), 1024u);
  card.additional = additional;
  Simulator::Instance().PlaceCard(1001, card);
  ASSERT_EQ(Read(), 0);
  EXPECT_EQ(std::string(info_.cardId), "110105199003071239");
  EXPECT_EQ(std::string(info_.newestAddress), Gbk("最后一次迁入的地址"));
}

TEST_F(PersonMsgTest, SuccessLeavesThePhotoMessageAndMovesTheBitmap) {
  ASSERT_EQ(Read(), 0);
  EXPECT_EQ(readtest::FileSize("zp.wlt"), 1024);
  EXPECT_EQ(readtest::FileSize("zp.bmp"), -1);
  EXPECT_GT(readtest::FileSize("photo.bmp"), 0);
  EXPECT_EQ(std::string(info_.cardId), "110105199003071239");
  EXPECT_EQ(std::string(info_.name), Gbk("陈思远"));
  EXPECT_EQ(std::string(info_.newestAddress), Gbk("某省某市新区光明大道100号"));
}

// A failed decode moves nothing on, and the caller's file under the photo path stays as it
// was; only a photo decoded in this call replaces it.
TEST_F(PersonMsgTest, CallersPhotoPathIsReplacedOnlyByAPhotoDecodedInThisCall) {
  std::ofstream("zp.bmp") << "stale bitmap";
  std::ofstream("photo.bmp") << "caller's file";
  Simulator::Instance().ScriptResult("GetBmp", -1);
  EXPECT_EQ(Read(), -1);
  ExpectLastResult(-1);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(readtest::FileSize("zp.bmp"), -1);
  EXPECT_EQ(readtest::FileSize("photo.bmp"), 13);
  EXPECT_EQ(readtest::FileSize("zp.wlt"), 1024);

  sdtsim::Card card;
  ASSERT_TRUE(sdtsim::SampleCard("default", &card));
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(readtest::FileSize("photo.bmp"),
            static_cast<long>(sdtsim::PortraitOfPhotoMessage(card.photo).size()));
}

// A successful decode stores 144 as the last result, whatever the last result was before.
TEST_F(PersonMsgTest, SuccessfulDecodeMakesTheLastResult144) {
  Simulator::Instance().ScriptResult("SDT_ReadBaseMsg", 65);
  EXPECT_EQ(Read(), -1);
  ExpectLastResult(65);
  EXPECT_EQ(Read(), 0);
  ExpectLastResult(144);
}

TEST_F(PersonMsgTest, CardWithoutAdditionalMessageStillReads) {
  sdtsim::Card card;
  ASSERT_TRUE(sdtsim::SampleCard("no-additional", &card));
  Simulator::Instance().PlaceCard(1001, card);
  EXPECT_EQ(Read(), 0);
  ExpectLastResult(144);
  EXPECT_EQ(std::string(info_.newestAddress), "");
  EXPECT_EQ(std::string(info_.cardId), "110108198506122469");
}

TEST_F(PersonMsgTest, LengthsBeyondTheBuffersAreCut) {
  Simulator::Instance().ScriptLength("SDT_ReadBaseMsg", 0, 100000);
  Simulator::Instance().ScriptLength("SDT_ReadBaseMsg", 1, 100000);
  Simulator::Instance().ScriptLength("SDT_ReadNewAppMsg", 0, 0xFFFFFFFFu);
  Read();  // what the decoder makes of a padded photo message is its own affair
  // The photo message file holds the whole buffer and not a byte more; the parser saw the
  // text message within its buffer (no read beyond it, which the sanitizer build would catch).
  EXPECT_EQ(readtest::FileSize("zp.wlt"), 4024);
  EXPECT_EQ(std::string(info_.cardId), "110105199003071239");
  EXPECT_EQ(std::string(info_.newestAddress), Gbk("某省某市新区光明大道100号"));
}

TEST_F(PersonMsgTest, PhotoMessageFileThatCannotBeWrittenIs241) {
  struct Obstacle {
    const char* what;
    void (*make)();
    void (*clear)();
  };
  const Obstacle obstacles[] = {
    {"directory", [] { std::filesystem::create_directory("zp.wlt"); },
     [] { std::filesystem::remove_all("zp.wlt"); }},
#if !defined(_WIN32)
    // The file is created but its bytes do not all reach it, as on a full disk. (Windows has
    // no such limit; there the directory stands for every failure to write the file.)
    {"file size limit",
     [] {
       signal(SIGXFSZ, SIG_IGN);
       struct rlimit limit = {512, RLIM_INFINITY};
       setrlimit(RLIMIT_FSIZE, &limit);
     },
     [] {
       struct rlimit limit = {RLIM_INFINITY, RLIM_INFINITY};
       setrlimit(RLIMIT_FSIZE, &limit);
     }},
#endif
  };
  for (const Obstacle& obstacle : obstacles) {
    obstacle.make();
    const long result = Read();
    obstacle.clear();
    EXPECT_EQ(result, -1) << obstacle.what;
    ExpectLastResult(241);
    EXPECT_EQ(std::string(reader->GetErrorInfo(241)), Gbk("保存相片文件zp.wlt失败"));
    EXPECT_EQ(FailureNotices(), std::vector<std::string>{Gbk("保存相片文件zp.wlt失败")})
        << obstacle.what;
    EXPECT_EQ(CountOf(Simulator::Instance().Journal(), "GetBmp"), 0) << obstacle.what;
    // A half-written photo message is not left behind.
    EXPECT_FALSE(std::filesystem::is_regular_file("zp.wlt")) << obstacle.what;
  }
}

// A card whose messages the host cannot parse (no converter into GBK, a damaged message) is
// no identity read: the module's own code 242, its text shown, no photo handled. (Card types
// that are recognised but not read have codes of their own, in the read-card tests.)
TEST_F(PersonMsgTest, FailedParseIsAFailedReadWith242) {
  sdtsim::Card foreign;
  ASSERT_TRUE(sdtsim::SampleCard("permit", &foreign));
  for (int at = 188; at < 204; at += 2) {  // Chinese characters in a date: too long for it
    foreign.text[at] = 0x00;
    foreign.text[at + 1] = 0x4E;
  }
  struct Cause {
    const char* what;
    void (*make)(const sdtsim::Card& foreign);
  };
  const Cause causes[] = {
      {"no converter", [](const sdtsim::Card&) { HostSettings::SetGbkConversionAvailable(false); }},
      {"damaged message",
       [](const sdtsim::Card& card) { Simulator::Instance().PlaceCard(1001, card); }},
  };
  for (const Cause& cause : causes) {
    ClearAll();
    std::filesystem::remove("zp.wlt");
    cause.make(foreign);
    EXPECT_EQ(Read(), -1) << cause.what;
    HostSettings::SetGbkConversionAvailable(true);
    ExpectLastResult(242);
    EXPECT_EQ(FailureNotices(), std::vector<std::string>{Gbk("解析身份证信息失败")}) << cause.what;
    EXPECT_EQ(CountOf(Simulator::Instance().Journal(), "GetBmp"), 0) << cause.what;
    EXPECT_EQ(readtest::FileSize("zp.wlt"), -1) << cause.what;
    EXPECT_STREQ(info_.cardId, "") << cause.what;
  }
  // No record at all holds no card either.
  ClearAll();
  EXPECT_EQ(reader->GetPersonMsgA(nullptr, "photo.bmp"), -1);
  ExpectLastResult(242);
  EXPECT_EQ(CountOf(Simulator::Instance().Journal(), "GetBmp"), 0);
}

TEST_F(PersonMsgTest, TraceLinesOfAReadWithoutAdditionalMessage) {
  sdtsim::Card card;
  ASSERT_TRUE(sdtsim::SampleCard("no-additional", &card));
  Simulator::Instance().PlaceCard(1001, card);
  ASSERT_EQ(Read(), 0);
  const std::vector<std::string> want = {
      Gbk("CCardReader_SDT::GetPersonMsgA 寻卡 return iRet=159(寻找找证/卡成功), success=0"),
      Gbk("CCardReader_SDT::GetPersonMsgA 选卡 return iRet=144(操作成功), success=1"),
      Gbk("CCardReader_SDT::GetPersonMsgA 读基本信息 return iRet=144(操作成功), success=1"),
      Gbk("CCardReader_SDT::GetPersonMsgA 读附加信息 return iRet=145(证/卡中此项无内容), "
          "无数据时会返回失败，可忽略"),
      Gbk("CCardReader_SDT::GetPersonMsgA 解码文本"),
  };
  EXPECT_EQ(traceMessages(), want);
}

// Without debug the result texts are not even looked up: the process-wide table is made by the
// first failure notice, not by a read that succeeds.
class PersonMsgWithoutDebugTest : public readtest::ReadFixture {};

TEST_F(PersonMsgWithoutDebugTest, LooksUpATextOnlyForAFailureNotice) {
  // (no identifier check: the initialisation reads no result text either)
  ASSERT_TRUE(Initialize("debug=0\ncheck-dev-id=0"));
  int translations = 0;
  HostSettings::SetTranslateObserver(
      [&](const std::string&, int, const std::string&) { ++translations; });
  g_enableTranslate = 1;
  PERSONINFOA info;
  EXPECT_EQ(reader->GetPersonMsgA(&info, "photo.bmp"), 0);
  EXPECT_TRUE(traceMessages().empty());
  EXPECT_EQ(translations, 0);
  Simulator::Instance().ScriptResult("SDT_ReadBaseMsg", 65);
  EXPECT_EQ(reader->GetPersonMsgA(&info, "photo.bmp"), -1);
  EXPECT_GT(translations, 0);
  g_enableTranslate = 0;
}

}  // namespace
