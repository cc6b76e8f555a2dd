// Binding, port and SAM operations, and the health check, against the simulated reader.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "host/hardware.h"
#include "host/utility.h"
#include "tests/support/reader_fixture.h"

namespace {

using sdtsim::Simulator;
using testsupport::Gbk;
using testsupport::JournalText;
using testsupport::LastResultIs;
using testsupport::ReachesNoVendor;
using testsupport::StandinDeviceDir;
using Calls = std::vector<std::string>;

// Tests pass this through Gbk() before comparing, since the message boxes carry GBK bytes.
const std::string kLoadFailed = "加载标准身份证阅读器模块失败！";

class BindingTest : public ReaderFixture {};

// Entries of both libraries reach the simulated reader: the port's open and its identifier at
// initialisation, the photo decoder in a read. The binding of each entry by its name is the
// binding's own test (device/vendor_binding_test.cc).
TEST_F(BindingTest, PerDeviceFolderBindsEveryEntry) {
  ASSERT_TRUE(reader->initialize_impl());
  EXPECT_TRUE(testsupport::LibraryMapped("/hardware/sdt/sdtapi.dll"));
  EXPECT_TRUE(testsupport::LibraryMapped("/hardware/sdt/WltRS.dll"));
  EXPECT_EQ((Calls{"SDT_OpenPort(1001)", "SDT_GetSAMIDToStr(1001,0)", "SDT_GetSAMIDToStr(1001,0)"}),
            JournalText());
  PERSONINFOA info;
  EXPECT_EQ(0, reader->GetPersonMsgA(&info, "photo.bmp"));
  ASSERT_FALSE(JournalText().empty());
  EXPECT_EQ("GetBmp(0,2)", JournalText().back());
  reader->terminate_impl();
  EXPECT_TRUE(ReachesNoVendor(*reader));
}

struct MissingCase {
  const char* name;
  bool sdtapi;
  bool wltrs;
};

class MissingLibraryTest : public ReaderFixture,
                           public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingLibraryTest, ShowsMessage87OnceAndLeavesNothingLoaded) {
  StandinDeviceDir dir(GetParam().name, GetParam().sdtapi, GetParam().wltrs);
  NewReader(dir.name());
  EXPECT_FALSE(reader->initialize_impl());
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ(MessageBoxCall::kNotice, boxes()[0].form);
  EXPECT_EQ(Gbk(kLoadFailed), boxes()[0].text);
  EXPECT_TRUE(ReachesNoVendor(*reader));
  EXPECT_TRUE(JournalText().empty());  // no port opened
  EXPECT_FALSE(testsupport::LibraryMapped(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingLibraryTest,
                         ::testing::Values(MissingCase{"no-wltrs", true, false},
                                           MissingCase{"no-sdtapi", false, true},
                                           MissingCase{"none", false, false}),
                         [](const ::testing::TestParamInfo<MissingCase>& info) {
                           std::string name = info.param.name;
                           // GoogleTest allows only letters, digits and underscores in a parameter
                           // name, so "no-wltrs" becomes "no_wltrs".
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

// Message 87 is translated when the system language is not 936 or translation is switched on,
// and worked out anew each time it is shown.
TEST_F(BindingTest, Message87FollowsTheTranslationRule) {
  testsupport::ScratchDir catalogue;
  ASSERT_TRUE(HostSettings::SetTranslationCatalogue(
      catalogue.Write("cat.ini", "[.\\cardlink_SDT]\n87 = load failed\n")));
  // Leaving out WltRS.dll makes every initialisation below fail and show message 87.
  StandinDeviceDir dir("no-wltrs-87", true, false);
  // The last case repeats the first after three translated ones, so a text kept from an earlier
  // showing would be caught.
  struct Case {
    int language;
    int enable;
    bool translated;
  } cases[] = {{936, 0, false}, {936, 1, true}, {1033, 0, true}, {1033, 1, true}, {936, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.language) + "/" + std::to_string(c.enable));
    g_systemLanguageCode = c.language;
    g_enableTranslate = c.enable;
    // The records are emptied each round, so the counts below are for this case alone.
    ClearRecords();
    NewReader(dir.name());
    EXPECT_FALSE(reader->initialize_impl());
    ASSERT_EQ(1u, boxes().size());
    EXPECT_EQ(MessageBoxCall::kNotice, boxes()[0].form);
    EXPECT_EQ(c.translated ? std::string("load failed") : Gbk(kLoadFailed), boxes()[0].text);
    std::vector<TranslateCall> calls = translations();
    // When the rule says no translation, the translator must not be called at all, not merely
    // return the same text.
    ASSERT_EQ(c.translated ? 1u : 0u, calls.size());
    if (c.translated) {
      EXPECT_EQ(".\\cardlink_SDT", calls[0].key);
      EXPECT_EQ(87, calls[0].number);
      EXPECT_EQ(Gbk(kLoadFailed), calls[0].text);
    }
  }
  // These are globals, so they are put back for the tests that run after this one.
  g_systemLanguageCode = 936;
  g_enableTranslate = 0;
}

// A library that lacks entries: tests/faults_test.cc (LackingEntries), on stand-ins built
// without them.

TEST_F(BindingTest, UnboundReaderCallsNoEntry) {
  EXPECT_EQ(-1, reader->ResetCardReader(3));
  EXPECT_EQ(-1, reader->OpenCardReader(3, 4));
  EXPECT_TRUE(LastResultIs(*reader, 1));
  EXPECT_EQ(-1, reader->CloseCardReader());
  EXPECT_TRUE(JournalText().empty());
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ(MessageBoxCall::kFailure, boxes()[0].form);
}

class PortOpsTest : public ReaderFixture {
 protected:
  // The base SetUp() must run first, as it provides the reader. Initialisation itself may leave
  // journal entries and records, so both are cleared after it and each test sees only its own
  // calls. If the assertion fails, GoogleTest skips the test body.
  void SetUp() override {
    ReaderFixture::SetUp();
    ASSERT_TRUE(reader->initialize_impl());
    Simulator::Instance().ClearJournal();
    ClearRecords();
  }
};

TEST_F(PortOpsTest, FailedOpenRecoversInOrderAndReportsTheCode) {
  struct Case {
    int port;
    Calls journal;
  } cases[] = {
      {3, {"SDT_OpenPort(3)", "SDT_ResetSAM(3,0)", "SDT_ResetSAM(3,1)", "SDT_ClosePort(3)"}},
      {1016,
       {"SDT_OpenPort(1016)", "SDT_ResetSAM(1016,0)", "SDT_ResetSAM(1016,1)",
        "SDT_ClosePort(1016)"}},
      {1017, {"SDT_OpenPort(1017)", "SDT_ClosePort(1017)"}},
  };
  for (const Case& c : cases) {
    Simulator::Instance().ClearJournal();
    ClearRecords();
    Simulator::Instance().ScriptResult("SDT_OpenPort", 2, 1, c.port);
    EXPECT_EQ(-1, reader->OpenCardReader(c.port, 4)) << c.port;
    EXPECT_EQ(c.journal, JournalText()) << c.port;
    EXPECT_EQ(1001, reader->port) << "a failed open keeps the port";
    EXPECT_TRUE(LastResultIs(*reader, 2));
    ASSERT_EQ(1u, boxes().size());
    EXPECT_EQ(MessageBoxCall::kFailure, boxes()[0].form);
    EXPECT_EQ(Gbk("PC接收超时，在规定的时间内未接收到规定长度的数据"), boxes()[0].text);
  }
}

// Port 0 opens nothing. The open-inside mode records it as the port, with success as the last
// result; the normal mode keeps the port and the last result.
TEST_F(PortOpsTest, OpenOfPortZeroOrBelow) {
  SetConfig("common", "try-find-card-delay", 0);
  for (int openinif : {0, 1}) {
    SCOPED_TRACE(openinif);
    SetConfig("common", "openinif", openinif);
    ASSERT_TRUE(reader->initialize_impl());
    ASSERT_EQ(1001, reader->port);
    ASSERT_TRUE(testsupport::MakeLastResult(*reader, 2));
    Simulator::Instance().ClearJournal();
    EXPECT_EQ(0, reader->OpenCardReader(0, 4));
    EXPECT_EQ(openinif ? 0 : 1001, reader->port);
    EXPECT_TRUE(LastResultIs(*reader, openinif ? 144 : 2));
    EXPECT_TRUE(JournalText().empty());
  }
}

TEST_F(PortOpsTest, FailureTableOfCloseResetAndSamRead) {
  // Close: in the open-inside mode a success at any port, without a call.
  SetConfig("common", "openinif", 1);
  ASSERT_TRUE(reader->initialize_impl());
  Simulator::Instance().ClearJournal();
  reader->port = 0;
  EXPECT_EQ(0, reader->CloseCardReader());
  EXPECT_TRUE(JournalText().empty());
  reader->port = 1001;  // as initialised, so that the next initialisation releases its claim
  SetConfig("common", "openinif", 0);
  SetConfig("common", "try-find-card-delay", 0);
  ASSERT_TRUE(reader->initialize_impl());
  // None of these operations sets the last result: it stays that of an earlier read.
  ASSERT_TRUE(testsupport::MakeLastResult(*reader, 33));
  Simulator::Instance().ClearJournal();
  for (int outside : {0, -1, 1017}) {
    reader->port = outside;
    EXPECT_EQ(-1, reader->CloseCardReader());
    char buffer[128] = {0};
    EXPECT_EQ(-1, reader->GetSAMIDA(buffer, 128));
  }
  EXPECT_TRUE(JournalText().empty());
  reader->port = 1001;
  Simulator::Instance().ScriptResult("SDT_ClosePort", 1);
  EXPECT_EQ(-1, reader->CloseCardReader());
  Simulator::Instance().ScriptResult("SDT_ResetSAM", 96);
  EXPECT_EQ(-1, reader->ResetCardReader(1001));
  EXPECT_EQ(0, reader->ResetCardReader(1001));
  Simulator::Instance().ScriptResult("SDT_GetSAMIDToStr", 2);
  EXPECT_EQ("", reader->getDeviceUniqueID(true));
  EXPECT_EQ("05.01-20261222-0000001-1234567890", reader->getInfo("device-unique-id", ""));
  EXPECT_TRUE(LastResultIs(*reader, 33));
}

TEST_F(PortOpsTest, SamReadAtPortZeroAndSeventeen) {
  SetConfig("common", "debug", 1);
  ASSERT_TRUE(reader->initialize_impl());
  Simulator::Instance().ClearJournal();
  ClearRecords();
  reader->port = 0;
  char buffer[128] = {0};
  EXPECT_EQ(-1, reader->GetSAMIDA(buffer, 128));
  EXPECT_TRUE(JournalText().empty());
  ASSERT_EQ(1u, traces().size());
  EXPECT_NE(std::string::npos, traces()[0].find("CCardReader_SDT::GetSAMIDA"));
  EXPECT_NE(std::string::npos, traces()[0].find("port=0"));
  EXPECT_NE(std::string::npos, traces()[0].find(" [sdt-"));

  reader->port = 17;
  EXPECT_EQ(-1, reader->GetSAMIDA(buffer, 128));
  EXPECT_EQ(Calls{"SDT_GetSAMIDToStr(17,0)"}, JournalText());
  ASSERT_EQ(2u, traces().size());
  EXPECT_NE(std::string::npos,
            traces()[1].find("return iRet=1(" + Gbk("端口打开失败/端口尚未打开/端口号不合法") +
                             "), success=0"));
}

// GetSAMIDA writes nothing at or past the length it is given: an identifier that fits there
// with its NUL is written, one that does not leaves an empty text and fails.
TEST_F(PortOpsTest, SamReadKeepsToTheCallersLength) {
  const std::string id = "05.01-20261222-0000001-1234567890";
  constexpr char kUntouched = 'Z';
  struct Case {
    unsigned length;
    long result;
    std::string text;  // what the buffer holds up to its NUL
  };
  const Case cases[] = {
      {16, -1, ""},
      {static_cast<unsigned>(id.size()), -1, ""},
      {static_cast<unsigned>(id.size() + 1), 0, id},
      {128, 0, id},
      {0, -1, std::string(160, kUntouched)},
  };
  reader->port = 1001;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    char buffer[160];
    std::memset(buffer, kUntouched, sizeof buffer);
    EXPECT_EQ(c.result, reader->GetSAMIDA(buffer, c.length));
    EXPECT_EQ(std::string(buffer, strnlen(buffer, sizeof buffer)), c.text);
    for (size_t at = c.length; at < sizeof buffer; ++at) {
      ASSERT_EQ(buffer[at], kUntouched) << "byte " << at << " written";
    }
  }
}

TEST_F(PortOpsTest, ResetPassesTheOpenInsideFlag) {
  for (int openinif : {0, 1}) {
    SetConfig("common", "openinif", openinif);
    ASSERT_TRUE(reader->initialize_impl());
    Simulator::Instance().ClearJournal();
    EXPECT_EQ(0, reader->ResetCardReader(1001));
    EXPECT_EQ(Calls{"SDT_ResetSAM(1001," + std::to_string(openinif) + ")"}, JournalText());
  }
}

// One trace line: local time as HH:MM:SS, a blank, "[sdt-<business id>-<thread id>]", a
// blank, the message, and no line end of the module's own.
TEST_F(PortOpsTest, TraceLineShape) {
  SetConfig("common", "debug", 1);
  ASSERT_TRUE(reader->initialize_impl());
  ClearRecords();
  setThreadBizId(4242);
  reader->port = 0;
  char buffer[128] = {0};
  reader->GetSAMIDA(buffer, 128);
  setThreadBizId(0);
  ASSERT_EQ(1u, traces().size());
  const std::regex shape("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] \\[sdt-4242-" +
                         std::to_string(GetCurrentThreadId()) +
                         "\\] CCardReader_SDT::GetSAMIDA [^\\n]* port=0");
  EXPECT_TRUE(std::regex_match(traces()[0], shape)) << traces()[0];
}

// Covers both paths that trace when debug is on: the refusal at port 0 and the real read at 1001.
TEST_F(PortOpsTest, NoTraceWithoutDebug) {
  reader->port = 0;
  char buffer[128] = {0};
  reader->GetSAMIDA(buffer, 128);
  reader->port = 1001;
  reader->GetSAMIDA(buffer, 128);
  EXPECT_TRUE(traces().empty());
}

// Initialisation has already stored the identifier. The reader is detached first, so an unforced
// query can only succeed from that stored value; the forced query at the end fails and so proves
// that the detachment took effect.
TEST_F(PortOpsTest, CachedIdentifierWithoutForce) {
  Simulator::Instance().DetachReader(1001);
  EXPECT_EQ("05.01-20261222-0000001-1234567890", reader->getDeviceUniqueID(false));
  EXPECT_TRUE(JournalText().empty());
  EXPECT_EQ("", reader->getDeviceUniqueID(true));
}

// The identity and capability queries touch no device and answer alike before
// initialisation, while initialised and after termination.
class QueryTest : public ReaderFixture {};

// Before its first initialisation the reader holds no library, has success as its last result,
// is in the normal mode (an open calls the library, here refused for the missing entry, where the
// open-inside mode would only record the port) and reads with the defaults: one find try after a
// pause of 300 ms, no trace.
TEST_F(QueryTest, ConstructedReaderIsInItsInitialState) {
  EXPECT_EQ("", reader->getHeadFileName());
  EXPECT_TRUE(LastResultIs(*reader, 144));
  EXPECT_TRUE(ReachesNoVendor(*reader));
  EXPECT_EQ(-1, reader->OpenCardReader(1001, 4));
  EXPECT_TRUE(LastResultIs(*reader, 1));
  PERSONINFOA info;
  reader->port = 1001;  // past the port test, to the find
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(-1, reader->GetPersonMsgA(&info, "photo.bmp"));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, std::chrono::milliseconds(600)) << "a second find try";
  EXPECT_TRUE(traces().empty());
  EXPECT_TRUE(JournalText().empty());
  EXPECT_EQ(static_cast<IFunction*>(reader.get()), reader->getInterface("ItfCardReaderUID"));
}

// One reader goes through the three states in the listed order, since each round builds on the one
// before; reordering the list would break it. Journal and records are cleared after the state
// change, so the empty checks at the end apply to the queries alone.
TEST_F(QueryTest, AnswersAreTheSameInEveryState) {
  for (const char* state : {"new", "initialised", "terminated"}) {
    SCOPED_TRACE(state);
    if (std::string(state) == "initialised") {
      ASSERT_TRUE(reader->initialize_impl());
    }
    if (std::string(state) == "terminated") reader->terminate_impl();
    Simulator::Instance().ClearJournal();
    ClearRecords();
    EXPECT_EQ(9, static_cast<int>(reader->getHardwareType()));
    EXPECT_TRUE(reader->isFunctionEnabled(static_cast<HW_FUNCTION>(0)));
    EXPECT_FALSE(reader->isFunctionEnabled(static_cast<HW_FUNCTION>(1)));
    EXPECT_FALSE(reader->isFunctionEnabled(static_cast<HW_FUNCTION>(2)));
    std::map<HW_CARD_TYPE, std::string> types = reader->getSupportedCardType();
    ASSERT_EQ(1u, types.size());
    EXPECT_EQ(1, static_cast<int>(types.begin()->first));
    EXPECT_EQ(getCardName(static_cast<HW_CARD_TYPE>(1)), types.begin()->second);
    EXPECT_EQ("sdt", reader->getHardwareName());
    EXPECT_EQ("", reader->getTotalFileName());
    EXPECT_EQ("", reader->getHeadFileName());
    EXPECT_FALSE(reader->scanImg(nullptr));
    EXPECT_TRUE(JournalText().empty());
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(logs().empty());
  }
}

class CheckTest : public ReaderFixture {};

// The success time must still be zero after initialisation, so that the later value can only come
// from check().
TEST_F(CheckTest, PassingCheckWritesNoLogAndRecordsTheSuccess) {
  ASSERT_TRUE(reader->initialize_impl());
  ASSERT_EQ(ACE_Time_Value::zero, reader->lastSuccessTime());
  const ACE_Time_Value before = ACE_OS::gettimeofday();
  EXPECT_EQ(0, reader->check());
  EXPECT_EQ("0", reader->getInfo("error", ""));
  EXPECT_TRUE(logs().empty());
  // Not strictly greater, because the clock may not have advanced between the two readings.
  EXPECT_GE(reader->lastSuccessTime(), before);
}

// Without initialisation no identifier was ever read, so the check fails and the log text has
// nothing between "id = " and the comma.
TEST_F(CheckTest, FailingCheckLogsOneRecord) {
  EXPECT_EQ(-1, reader->check());
  EXPECT_EQ("1", reader->getInfo("error", ""));
  ASSERT_EQ(1u, logs().size());
  EXPECT_EQ(1, logs()[0].category);
  EXPECT_EQ(2, logs()[0].level);
  EXPECT_EQ(".\\cardlink_SDT", logs()[0].sourceKey);
  // Compared as a fixed number, so a change to the line value the log call passes breaks this
  // test.
  EXPECT_EQ(316, logs()[0].line);
  EXPECT_EQ("check found device is invalid, id = , dir=sdt\n", logs()[0].text);
  auto info = reader->infoSnapshot();
  // Counted before the lookup, because operator[] would create a missing key with an empty value
  // and hide its absence.
  ASSERT_EQ(1u, info.count("device-unique-id"));
  EXPECT_EQ("", info["device-unique-id"]);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(ACE_Time_Value::zero, reader->lastSuccessTime());
}

// Detaching after initialisation makes the check fail although an identifier is stored, so check()
// must ask the device and not settle for the cached value. The log then names the identifier read
// earlier, where the test above gets an empty one.
TEST_F(CheckTest, FailingCheckShowsTheEarlierIdentifier) {
  ASSERT_TRUE(reader->initialize_impl());
  Simulator::Instance().DetachReader(1001);
  EXPECT_EQ(-1, reader->check());
  ASSERT_EQ(1u, logs().size());
  EXPECT_EQ("check found device is invalid, id = 05.01-20261222-0000001-1234567890, dir=sdt\n",
            logs()[0].text);
}

}  // namespace
