// Port discovery, initialisation and termination against the simulated reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "host/hardware.h"
#include "init/question_text.h"
#include "tests/support/reader_fixture.h"

namespace {

using sdtsim::Simulator;
using testsupport::Gbk;
using testsupport::JournalText;

constexpr char kSam[] = "SAM-UNDER-TEST";
// Put into the reader before each initialisation. It matches no configPort a fixed-port case
// expects, so finding it afterwards proves that setConfigPort was not called.
constexpr int kNotCalled = -99;

using Calls = std::vector<std::string>;

// Takes its left side by value and appends to it, so an expected journal can be written as a sum
// in the order of the calls.
Calls operator+(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Builds one call the way the journal spells it, with commas but no blanks: C("SDT_GetSAMIDToStr",
// {1001, 0}) gives "SDT_GetSAMIDToStr(1001,0)".
std::string C(const std::string& entry, std::vector<long> args) {
  std::string text = entry + "(";
  for (size_t i = 0; i < args.size(); ++i) text += (i ? "," : "") + std::to_string(args[i]);
  return text + ")";
}
// A port that opens and reads its identifier (normal mode).
Calls Accepted(int p) { return {C("SDT_OpenPort", {p}), C("SDT_GetSAMIDToStr", {p, 0})}; }
// A port that opens but gives no identifier: closed again before the next try.
Calls Rejected(int p) {
  // The last argument of the identifier read follows the mode: 0 here, 1 in the cases that set
  // openinif. This helper therefore fits the normal mode only.
  return {C("SDT_OpenPort", {p}), C("SDT_GetSAMIDToStr", {p, 0}), C("SDT_ClosePort", {p})};
}
// A port that cannot be opened: recovery and one failure notice.
Calls Unopenable(int p) {
  return {C("SDT_OpenPort", {p}), C("SDT_ResetSAM", {p, 0}), C("SDT_ResetSAM", {p, 1}),
          C("SDT_ClosePort", {p})};
}
// Both ends are included, and each port adds three calls: RejectedRange(5, 16) stands for 12 ports
// and 36 calls.
Calls RejectedRange(int first, int last) {
  Calls calls;
  for (int p = first; p <= last; ++p) calls = calls + Rejected(p);
  return calls;
}

// The text is converted to GBK first and the path filled in afterwards, unconverted. The filling
// uses the same function as the reader, so a comparison with this checks the wording and the path;
// the placeholder rules have their own test in FillPathPlaceholderTest.
std::string Question245(const std::string& path) {
  return sdt_init::FillPathPlaceholder(
      Gbk("打开二代身份证读卡器失败，请检查设备是否连接到电脑并正确安装驱动。打开端口/"
          "获取设备标志失败(配置文件=%s)。下次是否继续提示？"),
      path);
}
std::string Question262(const std::string& path) {
  return sdt_init::FillPathPlaceholder(
      Gbk("打开二代身份证读卡器失败，请检查设备是否连接到电脑并正确安装驱动。获取设备标志失败("
          "配置文件=%s)。下次是否继续提示？"),
      path);
}

// One initialisation: the simulated hardware, the claims and settings before it, and everything
// that must be seen after it. The cases fill the fields by position, so a field put in the middle
// has to be added at the same place in every case.
struct DiscoveryCase {
  // Becomes the end of the gtest test name, so it must be unique within the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<int> readers;     // ports with a reader (SAM kSam)
  std::vector<int> unopenable;  // ports that cannot be opened
  std::vector<int> claimedUsb;  // claimed by another device beforehand
  std::vector<int> claimedCom;
  std::vector<std::pair<const char*, int>> settings;  // "section.key", value
  bool result;
  int port;                      // the reader's port afterwards
  std::vector<int> claimsAfter;  // ports claimed afterwards (other devices' included)
  // With a fixed port this is the last number the search settled on, also when it failed: fix 3
  // with port 3 claimed moves on to 1003, and 1003 is expected even where that port cannot be
  // opened.
  int configPort;                // kNotCalled: setConfigPort not called
  int failureNotices;            // AllMessageBox(1, ...) from failed opens
  // The table uses 0 and 245. Question 262 needs an identifier that is read once and then fails,
  // which FinalCheckTest scripts.
  int question;                  // 0, 245 or 262
  // Every vendor call up to the return of initialize_impl, including the close made by
  // terminate_impl when the initialisation fails.
  Calls journal;
};

class DiscoveryTest : public ReaderFixture, public ::testing::WithParamInterface<DiscoveryCase> {};

// Serial and USB claims are kept apart in the hardware manager, so the port number decides which
// of the two to ask.
bool Claimed(int p) {
  return p > 1000 ? CHardwareMgr::Instance()->isUsbUsed(p) : CHardwareMgr::Instance()->isComUsed(p);
}

TEST_P(DiscoveryTest, FindsClaimsAndReports) {
  const DiscoveryCase& c = GetParam();
  Simulator& sim = Simulator::Instance();
  // Without this the fixture's own reader on port 1001 would answer the search in every case.
  sim.Clear();
  for (int p : c.readers) sim.AttachReader(p, kSam);
  for (int p : c.unopenable) sim.SetUnopenable(p, true);
  for (int p : c.claimedUsb) CHardwareMgr::Instance()->setUsbUsed(p, true);
  for (int p : c.claimedCom) CHardwareMgr::Instance()->setComUsed(p, true);
  for (const auto& s : c.settings) {
    std::string key = s.first;
    // The first dot divides section and key: "common.check-dev-id" becomes section "common" and
    // key "check-dev-id". Key names may hold hyphens but no dot may occur in the section.
    auto dot = key.find('.');
    SetConfig(key.substr(0, dot), key.substr(dot + 1), s.second);
  }
  reader->setConfigPort(kNotCalled);

  EXPECT_EQ(c.result, reader->initialize_impl());
  EXPECT_EQ(c.port, reader->port);
  EXPECT_EQ(c.configPort, reader->getConfigPort());
  // The whole journal is compared, so an extra call or another order fails the case. A port that
  // is skipped because it is claimed shows by leaving no call at all.
  EXPECT_EQ(c.journal, JournalText());
  // Checked both ways: a port of this list must be claimed exactly when the case names it. Ports
  // outside the list are not compared.
  for (int p : {1, 3, 5, 16, 1001, 1002, 1003, 1005, 1016}) {
    bool expected = std::find(c.claimsAfter.begin(), c.claimsAfter.end(), p) != c.claimsAfter.end();
    EXPECT_EQ(expected, Claimed(p)) << "port " << p;
  }
  int notices = 0;
  std::vector<std::string> questions;
  for (const MessageBoxCall& box : boxes()) {
    if (box.form == MessageBoxCall::kFailure) {
      ++notices;
      EXPECT_EQ(Gbk("端口打开失败/端口尚未打开/端口号不合法"), box.text);
    }
    if (box.form == MessageBoxCall::kQuestion) {
      // 4 is MB_YESNO, the button set FailInitialization asks for.
      EXPECT_EQ(4u, box.buttons);
      EXPECT_EQ(0u, box.flags);
      questions.push_back(box.text);
    }
  }
  EXPECT_EQ(c.failureNotices, notices);
  // Stays empty for question 0, so an unexpected question fails the comparison just as a missing
  // one does.
  std::vector<std::string> expectedQuestions;
  if (c.question == 245) expectedQuestions.push_back(Question245(configPath()));
  if (c.question == 262) expectedQuestions.push_back(Question262(configPath()));
  EXPECT_EQ(expectedQuestions, questions);
  // Success leaves the vendor entries bound. Each failure path of initialize_impl that these cases
  // take ends in terminate_impl, which frees the libraries and clears the entry table.
  if (c.result) {
    EXPECT_TRUE(testsupport::ReachesVendor(*reader));
  } else {
    EXPECT_TRUE(testsupport::ReachesNoVendor(*reader));
  }
}

// The call closes port 16, the last one a full search tries. That number is still recorded after
// the port was rejected and closed, so the terminate_impl of the failed initialisation closes it a
// second time.
const Calls kTerminateClose1016 = {C("SDT_ClosePort", {16})};

// A free search tries 1001 to 1016, then the serial ports from start to 16. With start 5 and a
// reader on 3 that is 16 + 12 rejected ports of three calls each, and one last close: 85 calls. A
// success with check-dev-id on ends in one more identifier read, the final check. A fixed port has
// at most one alternative, 1000 higher or lower; for 17, 1000 and 2016 nothing is opened and the
// config port stays as configured, even though 2016 less 1000 would have a reader. The baud step
// comes last, after the final check.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiscoveryTest,
    ::testing::Values(
        DiscoveryCase{"UsbReaderAfterUnopenablePort",
                      {1002},
                      {1001},
                      {},
                      {},
                      {},
                      true,
                      1002,
                      {1002},
                      kNotCalled,
                      1,
                      0,
                      Unopenable(1001) + Accepted(1002) + Calls{C("SDT_GetSAMIDToStr", {1002, 0})}},
        DiscoveryCase{"SerialReaderBelowStartIsNotFound",
                      {3},
                      {},
                      {},
                      {},
                      {{"port.start", 5}},
                      false,
                      0,
                      {},
                      kNotCalled,
                      0,
                      245,
                      RejectedRange(1001, 1016) + RejectedRange(5, 16) + kTerminateClose1016},
        DiscoveryCase{"SerialReaderFoundFromStart",
                      {3},
                      {},
                      {},
                      {},
                      {{"port.start", 2}},
                      true,
                      3,
                      {3},
                      kNotCalled,
                      0,
                      0,
                      RejectedRange(1001, 1016) + Rejected(2) + Accepted(3) +
                          Calls{C("SDT_GetSAMIDToStr", {3, 0})}},
        DiscoveryCase{
            "StartOutOfRangeMeansOne",
            {1},
            {},
            {},
            {},
            {{"port.start", -7}},
            true,
            1,
            {1},
            kNotCalled,
            0,
            0,
            RejectedRange(1001, 1016) + Accepted(1) + Calls{C("SDT_GetSAMIDToStr", {1, 0})}},
        DiscoveryCase{"ClaimedUsbPortSkippedWithoutOpen",
                      {1001, 1002},
                      {},
                      {1001},
                      {},
                      {},
                      true,
                      1002,
                      {1001, 1002},
                      kNotCalled,
                      0,
                      0,
                      Accepted(1002) + Calls{C("SDT_GetSAMIDToStr", {1002, 0})}},
        DiscoveryCase{"ClaimedSerialPortsSkippedWithoutOpen",
                      {2, 4},
                      {},
                      {},
                      {1, 2},
                      {},
                      true,
                      4,
                      {1, 2, 4},
                      kNotCalled,
                      0,
                      0,
                      RejectedRange(1001, 1016) + Rejected(3) + Accepted(4) +
                          Calls{C("SDT_GetSAMIDToStr", {4, 0})}},
        DiscoveryCase{"FixedUsbClaimedIsNotTriedRetryFindsSerial",
                      {1005, 5},
                      {},
                      {1005},
                      {},
                      {{"port.fix", 1005}},
                      true,
                      5,
                      {5, 1005},
                      5,
                      0,
                      0,
                      Accepted(5) + Calls{C("SDT_GetSAMIDToStr", {5, 0})}},
        DiscoveryCase{"FixedUsbClaimedWithoutRetryTriesNothing",
                      {1005},
                      {},
                      {1005},
                      {},
                      {{"port.fix", 1005}, {"common.enable-try-port-when-fail", 0}},
                      false,
                      0,
                      {1005},
                      1005,
                      0,
                      245,
                      {}},
        DiscoveryCase{"NoIdentifierCheckClaimsFirstOpen",
                      {},
                      {},
                      {},
                      {},
                      {{"common.check-dev-id", 0}},
                      true,
                      1001,
                      {1001},
                      kNotCalled,
                      0,
                      0,
                      Calls{C("SDT_OpenPort", {1001})}},
        DiscoveryCase{"OpenInsideWithoutCheckClaimsFirstPort",
                      {},
                      {},
                      {},
                      {},
                      {{"common.openinif", 1}, {"common.check-dev-id", 0}},
                      true,
                      1001,
                      {1001},
                      kNotCalled,
                      0,
                      0,
                      {}},
        DiscoveryCase{"OpenInsideIdentifierDecides",
                      {1003},
                      {},
                      {},
                      {},
                      {{"common.openinif", 1}},
                      true,
                      1003,
                      {1003},
                      kNotCalled,
                      0,
                      0,
                      Calls{C("SDT_GetSAMIDToStr", {1001, 1}), C("SDT_GetSAMIDToStr", {1002, 1}),
                            C("SDT_GetSAMIDToStr", {1003, 1}), C("SDT_GetSAMIDToStr", {1003, 1})}},
        DiscoveryCase{"FixedSerialClaimedRetriesUsb",
                      {1003},
                      {},
                      {},
                      {3},
                      {{"port.fix", 3}},
                      true,
                      1003,
                      {3, 1003},
                      1003,
                      0,
                      0,
                      Accepted(1003) + Calls{C("SDT_GetSAMIDToStr", {1003, 0})}},
        DiscoveryCase{"FixedSerialClaimedRetryFailsStillSetsConfigPort",
                      {},
                      {1003},
                      {},
                      {3},
                      {{"port.fix", 3}},
                      false,
                      0,
                      {3},
                      1003,
                      1,
                      245,
                      Unopenable(1003)},
        DiscoveryCase{"FixedUsbFailingWithoutRetry",
                      {},
                      {1005},
                      {},
                      {},
                      {{"port.fix", 1005}, {"common.enable-try-port-when-fail", 0}},
                      false,
                      0,
                      {},
                      1005,
                      1,
                      245,
                      Unopenable(1005)},
        DiscoveryCase{"FixedUsbFailingRetryFindsSerial",
                      {5},
                      {1005},
                      {},
                      {},
                      {{"port.fix", 1005}},
                      true,
                      5,
                      {5},
                      5,
                      1,
                      0,
                      Unopenable(1005) + Accepted(5) + Calls{C("SDT_GetSAMIDToStr", {5, 0})}},
        DiscoveryCase{"FixedUsbWorking",
                      {1005},
                      {},
                      {},
                      {},
                      {{"port.fix", 1005}},
                      true,
                      1005,
                      {1005},
                      1005,
                      0,
                      0,
                      Accepted(1005) + Calls{C("SDT_GetSAMIDToStr", {1005, 0})}},
        DiscoveryCase{
            "StartAboveSerialRangeMeansOne",
            {1},
            {},
            {},
            {},
            {{"port.start", 17}},
            true,
            1,
            {1},
            kNotCalled,
            0,
            0,
            RejectedRange(1001, 1016) + Accepted(1) + Calls{C("SDT_GetSAMIDToStr", {1, 0})}},
        DiscoveryCase{"FixedLastSerialPort",
                      {16},
                      {},
                      {},
                      {},
                      {{"port.fix", 16}},
                      true,
                      16,
                      {16},
                      16,
                      0,
                      0,
                      Accepted(16) + Calls{C("SDT_GetSAMIDToStr", {16, 0})}},
        DiscoveryCase{"FixedLastUsbPort",
                      {1016},
                      {},
                      {},
                      {},
                      {{"port.fix", 1016}},
                      true,
                      1016,
                      {1016},
                      1016,
                      0,
                      0,
                      Accepted(1016) + Calls{C("SDT_GetSAMIDToStr", {1016, 0})}},
        DiscoveryCase{"FixedOutsideNumberingIsNeverOpened",
                      {},
                      {},
                      {},
                      {},
                      {{"port.fix", 17}},
                      false,
                      0,
                      {},
                      17,
                      0,
                      245,
                      {}},
        DiscoveryCase{"FixedThousandIsNeverOpened",
                      {},
                      {},
                      {},
                      {},
                      {{"port.fix", 1000}},
                      false,
                      0,
                      {},
                      1000,
                      0,
                      245,
                      {}},
        DiscoveryCase{"FixedAboveUsbRangeIsNeverOpened",
                      {1016},
                      {},
                      {},
                      {},
                      {{"port.fix", 2016}},
                      false,
                      0,
                      {},
                      2016,
                      0,
                      245,
                      {}},
        DiscoveryCase{"BaudSetOnUsbPort",
                      {1003},
                      {},
                      {},
                      {},
                      {{"port.combaud", 9600}},
                      true,
                      1003,
                      {1003},
                      kNotCalled,
                      0,
                      0,
                      Rejected(1001) + Rejected(1002) + Accepted(1003) +
                          Calls{C("SDT_GetSAMIDToStr", {1003, 0}), C("SDT_GetCOMBaud", {1003}),
                                C("SDT_SetCOMBaud", {1003, 115200, 9600})}},
        // The baud step runs in open-inside mode too, where the module opens no port itself.
        DiscoveryCase{
            "BaudSetInOpenInsideMode",
            {1001},
            {},
            {},
            {},
            {{"common.openinif", 1}, {"port.combaud", 9600}},
            true,
            1001,
            {1001},
            kNotCalled,
            0,
            0,
            Calls{C("SDT_GetSAMIDToStr", {1001, 1}), C("SDT_GetSAMIDToStr", {1001, 1}),
                  C("SDT_GetCOMBaud", {1001}), C("SDT_SetCOMBaud", {1001, 115200, 9600})}}),
    [](const ::testing::TestParamInfo<DiscoveryCase>& info) { return info.param.name; });

// The first identifier read succeeds; the second (the final check) times out. A result
// scripted inside a call applies to the next call of the entry.
void ScriptSecondIdentifierReadToFail() {
  // The action belongs to the next identifier read, whichever port it is for. The tests therefore
  // need a reader on 1001, the first port searched; then the search gets the good read and the
  // final check gets the failing one.
  Simulator::Instance().ScriptAction(
      "SDT_GetSAMIDToStr", [] { Simulator::Instance().ScriptResult("SDT_GetSAMIDToStr", 2); });
}

class FinalCheckTest : public ReaderFixture {};

TEST_F(FinalCheckTest, IdentifierReadTwiceAndSecondFailureGivesQuestion262) {
  ScriptSecondIdentifierReadToFail();
  EXPECT_FALSE(reader->initialize_impl());
  // One open but two reads: the final check uses the port the search left open. The close comes
  // from terminate_impl, called by FailInitialization.
  EXPECT_EQ((Calls{"SDT_OpenPort(1001)", "SDT_GetSAMIDToStr(1001,0)", "SDT_GetSAMIDToStr(1001,0)",
                   "SDT_ClosePort(1001)"}),
            JournalText());
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ(Question262(configPath()), boxes()[0].text);
  EXPECT_EQ(0, reader->port);
  // The port had been claimed before the final check, so a failure there has to give the claim
  // back.
  EXPECT_FALSE(CHardwareMgr::Instance()->isUsbUsed(1001));
  EXPECT_TRUE(testsupport::ReachesNoVendor(*reader));
}

class PromptFlagTest : public ReaderFixture {};

// The two questions have separate flags in initialize.cc, and a cleared flag stays cleared for the
// process. The test therefore needs both flags still set when it starts.
TEST_F(PromptFlagTest, NoSilencesQuestion245ButNot262) {
  Simulator::Instance().Clear();
  // 7 is IDNO; any answer other than IDYES clears the flag of the question that was asked.
  QueueAnswer(7);
  EXPECT_FALSE(reader->initialize_impl());
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ(Question245(configPath()), boxes()[0].text);

  ClearRecords();
  // The initialisation fails as before; only the box is left out.
  EXPECT_FALSE(reader->initialize_impl());
  EXPECT_TRUE(boxes().empty());

  // With a reader back on 1001 the search succeeds, so this failure comes from the final check,
  // whose flag the earlier answer did not touch.
  Simulator::Instance().AttachReader(1001, kSam);
  ScriptSecondIdentifierReadToFail();
  EXPECT_FALSE(reader->initialize_impl());
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ(Question262(configPath()), boxes()[0].text);
}

TEST_F(PromptFlagTest, YesKeepsTheQuestion) {
  Simulator::Instance().Clear();
  // 6 is IDYES. One queued answer is enough: the second box appears because of the first answer,
  // and its own answer could only affect a third initialisation.
  QueueAnswer(6);
  EXPECT_FALSE(reader->initialize_impl());
  EXPECT_FALSE(reader->initialize_impl());
  EXPECT_EQ(2u, boxes().size());
}

// A catalogue entry under the message number replaces the built-in wording. Only its first %s
// takes the path; %d, %n and the second %s reach the box as plain text, and 100%% is shown as
// 100%.
TEST_F(PromptFlagTest, QuestionCarriesTranslatedTextWithThePath) {
  testsupport::ScratchDir catalogue;
  std::string file =
      catalogue.Write("cat.ini", "[.\\cardlink_SDT]\n245 = 配置 %s, 端口 %d %n %s 100%%\n");
  ASSERT_TRUE(HostSettings::SetTranslationCatalogue(file));
  g_enableTranslate = 1;
  Simulator::Instance().Clear();
  EXPECT_FALSE(reader->initialize_impl());
  // Switched off before the first ASSERT that follows, because a failing ASSERT leaves the test at
  // once and translation would stay on for later tests in the process.
  g_enableTranslate = 0;
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ(Gbk("配置 ") + configPath() + Gbk(", 端口 %d %n %s 100%"), boxes()[0].text);
}

// The text is worked through from left to right: "%%" becomes "%", the first "%s" becomes the
// path, and everything else is copied. In "%%s then %s" the first two characters give "%", the s
// after them is an ordinary letter, and only the later "%s" is filled, which makes "%s then P". A
// lone "%" at the end stays.
TEST(FillPathPlaceholderTest, FillsOnlyTheFirstStringConversion) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"%s %d %n %s %%", "P %d %n %s %"},
      {"file=%s", "file=P"},
      {"no placeholder", "no placeholder"},
      {"%%s then %s", "%s then P"},
      {"trailing %", "trailing %"},
      {"", ""},
      {"%x%s%s", "%xP%s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, sdt_init::FillPathPlaceholder(c.text, "P")) << c.text;
  }
}

// Initialising a reader that is already up takes it down first: one load of each library, the
// reader's own claim released, and the search free to find its port again.
struct ReinitializeCase {
  const char* name;
  std::vector<int> readersAtSecond;  // ports with a reader at the second initialisation
  bool result;
  int port;
  std::vector<int> claimsAfter;
};

class ReinitializeTest : public ReaderFixture,
                         public ::testing::WithParamInterface<ReinitializeCase> {};

// The second initialize_impl finds the library handles still set and calls terminate_impl first.
// Without that, port 1001 would still be claimed by this same reader and the search would pass
// over it, so the case SamePortAgain would fail.
TEST_P(ReinitializeTest, TerminatesFirstAndKeepsTheClaimsRight) {
  const ReinitializeCase& c = GetParam();
  ASSERT_TRUE(reader->initialize_impl());
  ASSERT_EQ(1001, reader->port);
  Simulator& sim = Simulator::Instance();
  // Also empties the journal, so its first entry below is the first call of the second
  // initialisation.
  sim.Clear();
  for (int p : c.readersAtSecond) sim.AttachReader(p, kSam);

  EXPECT_EQ(c.result, reader->initialize_impl());
  EXPECT_EQ(c.port, reader->port);
  for (int p : {1, 1001, 1002}) {
    bool expected = std::find(c.claimsAfter.begin(), c.claimsAfter.end(), p) != c.claimsAfter.end();
    EXPECT_EQ(expected, Claimed(p)) << "port " << p;
  }
  // The old port was closed before the libraries went.
  Calls journal = JournalText();
  ASSERT_FALSE(journal.empty());
  // The close must come before any new open, while the old library is still loaded to carry it
  // out.
  EXPECT_EQ(C("SDT_ClosePort", {1001}), journal.front());

  reader->terminate_impl();
  for (int p : {1, 1001, 1002}) EXPECT_FALSE(Claimed(p)) << "port " << p;
  // Library loads are counted. Had the second initialisation loaded over the old handles, this
  // single termination would leave each library mapped.
  EXPECT_FALSE(testsupport::LibraryMapped("sdtapi.dll"));
  EXPECT_FALSE(testsupport::LibraryMapped("WltRS.dll"));
}

// In ReaderMovedToAnotherPort 1001 is free again but gives no identifier, so the search goes on to
// 1002. In ReaderGone the second initialisation fails and has already taken the reader down, so
// the test's own termination runs on a reader that is not up.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReinitializeTest,
    ::testing::Values(ReinitializeCase{"SamePortAgain", {1001}, true, 1001, {1001}},
                      ReinitializeCase{"ReaderMovedToAnotherPort", {1002}, true, 1002, {1002}},
                      ReinitializeCase{"ReaderGone", {}, false, 0, {}}),
    [](const ::testing::TestParamInfo<ReinitializeCase>& info) { return info.param.name; });

class TerminateTest : public ReaderFixture {};

TEST_F(TerminateTest, OnAReaderThatNeverCameUpTouchesNoEntry) {
  // With no port recorded, port is 0 and terminate_impl releases the claim of serial port 0. The
  // claim is set here so that its release can be seen.
  CHardwareMgr::Instance()->setComUsed(0, true);
  reader->setInitialized(true);
  // The second round shows that terminating again gives the same result; the claim is set anew at
  // the end of each round for this.
  for (int round = 0; round < 2; ++round) {
    reader->terminate_impl();
    EXPECT_TRUE(JournalText().empty());
    EXPECT_FALSE(CHardwareMgr::Instance()->isComUsed(0));
    EXPECT_FALSE(reader->isInitialized());
    EXPECT_EQ(0, reader->port);
    EXPECT_TRUE(testsupport::ReachesNoVendor(*reader));
    CHardwareMgr::Instance()->setComUsed(0, true);
  }
}

// A termination leaves no library, no entry and no port, success as the last result, no head-file
// name and one find try; debug and the pauses stay as the last initialisation read them. A read
// after it shows them: it reaches no vendor call, its one find (refused for the missing entry)
// is traced, and it waits both pauses.
TEST_F(TerminateTest, ResetsTheReaderState) {
  SetConfig("common", "debug", 1);
  SetConfig("common", "try-find-card-count", 4);
  SetConfig("common", "try-find-card-delay", 40);
  SetConfig("common", "read-delay", 34);
  ASSERT_TRUE(reader->initialize_impl());
  std::vector<std::string> out;
  ASSERT_TRUE(reader->readCard(out, HW_CARD_2ND_ID, false, 0));
  // The name and the last result are first given values other than those a termination leaves, so
  // that the checks after it prove a reset.
  ASSERT_NE("", reader->getHeadFileName());
  ASSERT_TRUE(testsupport::MakeLastResult(*reader, 2));
  Simulator::Instance().ClearJournal();
  reader->terminate_impl();
  EXPECT_EQ(Calls{C("SDT_ClosePort", {1001})}, JournalText());
  EXPECT_FALSE(CHardwareMgr::Instance()->isUsbUsed(1001));
  // 144 is kSdtSuccess, which terminate_impl stores after the close and the release of the
  // libraries.
  EXPECT_TRUE(testsupport::LastResultIs(*reader, 144));
  EXPECT_EQ("", reader->getHeadFileName());
  EXPECT_TRUE(testsupport::ReachesNoVendor(*reader));

  Simulator::Instance().ClearJournal();
  ClearRecords();
  reader->port = 1001;  // past the port test, to the find
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(reader->readCard(out, HW_CARD_2ND_ID, false, 0));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(JournalText().empty());
  EXPECT_TRUE(testsupport::LastResultIs(*reader, 1));
  int finds = 0;
  bool readDelayTraced = false;
  for (const std::string& line : traces()) {
    // Adds 1 for each trace line of a find. The setting was 4 tries, so a count of 1 shows that
    // terminate_impl put the number back to one.
    finds += line.find(Gbk("寻卡 return iRet=1(")) != std::string::npos;
    readDelayTraced = readDelayTraced || line.find("will sleep=34") != std::string::npos;
  }
  EXPECT_EQ(1, finds);
  EXPECT_TRUE(readDelayTraced);
  // One find pause of 40 ms and one read pause of 34 ms make 74 ms. This is only a lower bound:
  // four tries would take 4 * 40 + 34 = 194 ms and pass as well, which is why the finds are
  // counted separately.
  EXPECT_GE(took, std::chrono::milliseconds(40 + 34));
}

TEST_F(TerminateTest, OpenInsideModeReleasesTheClaimWithoutClosing) {
  SetConfig("common", "openinif", 1);
  ASSERT_TRUE(reader->initialize_impl());
  Simulator::Instance().ClearJournal();
  reader->terminate_impl();
  // terminate_impl hands the open-inside flag to the close before it sets the flag to 0. In the
  // other order the close would be treated as one of the normal mode.
  EXPECT_TRUE(JournalText().empty());
  EXPECT_FALSE(CHardwareMgr::Instance()->isUsbUsed(1001));
  // Back in the normal mode: an open calls the library (refused for the missing entry) rather
  // than only recording the port.
  EXPECT_EQ(-1, reader->OpenCardReader(1001, 4));
  EXPECT_TRUE(testsupport::LastResultIs(*reader, 1));
  EXPECT_EQ(0, reader->port);
}

// A failed open does not become the recorded port, so after the whole search port still holds 1001
// although 31 later ports were tried. The final close and the release of the claim therefore go to
// 1001, not to 16 as after a search in which every port opens.
TEST_F(TerminateTest, AfterFailedSearchClosesAndReleasesTheLastRecordedPort) {
  // 1001 opens but gives no identifier; every later port cannot be opened.
  Simulator& sim = Simulator::Instance();
  sim.Clear();
  for (int p = 1002; p <= 1016; ++p) sim.SetUnopenable(p, true);
  for (int p = 1; p <= 16; ++p) sim.SetUnopenable(p, true);
  // A claim on 1001 would make the search skip it, and then no port would be recorded.
  CHardwareMgr::Instance()->setUsbUsed(1001, false);
  EXPECT_FALSE(reader->initialize_impl());
  Calls journal = JournalText();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(C("SDT_ClosePort", {1001}), journal.back());
  EXPECT_FALSE(CHardwareMgr::Instance()->isUsbUsed(1001));
  EXPECT_EQ(0, reader->port);
}

// Many cycles leave no library mapped and no descriptor open (LeakSanitizer watches memory).
class CycleTest : public ReaderFixture {};

TEST_F(CycleTest, ThousandInitialiseTerminateCyclesLeaveNothingBehind) {
  // One cycle runs before the descriptors are counted, so that anything opened once and kept for
  // the process is part of the starting number. After that the count must match exactly: one
  // descriptor lost per cycle would show as 1000 more.
  ASSERT_TRUE(reader->initialize_impl());
  reader->terminate_impl();
  int descriptors = testsupport::OpenDescriptorCount();
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(reader->initialize_impl()) << "cycle " << i;
    reader->terminate_impl();
  }
  EXPECT_EQ(descriptors, testsupport::OpenDescriptorCount());
  EXPECT_FALSE(testsupport::LibraryMapped("sdtapi.dll"));
  EXPECT_FALSE(testsupport::LibraryMapped("WltRS.dll"));
  EXPECT_FALSE(CHardwareMgr::Instance()->isUsbUsed(1001));
}

}  // namespace
