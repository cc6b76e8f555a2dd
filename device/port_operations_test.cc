// The port and SAM operations on an entry table of scripted vendor calls, without a reader:
// what each calls in which order, what it leaves as the port and the last result, its notice,
// and the rules of the caller's buffer for the SAM identifier.
#include "device/port_operations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/result_codes.h"
#include "host/host_settings.h"
#include "vendor/sdtapi.h"

namespace {

using Calls = std::vector<std::string>;

// What each scripted entry answers, and what was called.
int g_openResult = kSdtSuccess;
int g_closeResult = kSdtSuccess;
int g_resetResult = kSdtSuccess;
int g_samResult = kSdtSuccess;
// What SDT_GetSAMIDToStr writes: at most the library's buffer size, without a NUL of its own.
std::string g_samText;
Calls g_calls;

void Called(const std::string& name, int port) {
  g_calls.push_back(name + "(" + std::to_string(port) + ")");
}
void Called(const std::string& name, int port, int flag) {
  g_calls.push_back(name + "(" + std::to_string(port) + "," + std::to_string(flag) + ")");
}

int SDT_CALL OpenPort(int port) {
  Called("open", port);
  return g_openResult;
}
int SDT_CALL ClosePort(int port) {
  Called("close", port);
  return g_closeResult;
}
int SDT_CALL ResetSam(int port, int openInside) {
  Called("reset", port, openInside);
  return g_resetResult;
}
int SDT_CALL GetSamId(int port, char* samId, int openInside) {
  Called("samid", port, openInside);
  std::memcpy(samId, g_samText.data(), std::min<size_t>(g_samText.size(), kSdtSamIdSize));
  return g_samResult;
}

int SDT_CALL GetComBaud(int port, unsigned int* baud) {
  Called("getbaud", port);
  *baud = 9600;
  return kSdtSuccess;
}
int SDT_CALL SetComBaud(int port, unsigned int current, unsigned int wanted) {
  g_calls.push_back("setbaud(" + std::to_string(port) + "," + std::to_string(current) + "," +
                    std::to_string(wanted) + ")");
  return kSdtSuccess;
}

const std::string kId = "05.01-20261222-0000001-1234567890";

class PortOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_openResult = g_closeResult = g_resetResult = g_samResult = kSdtSuccess;
    g_samText = kId;
    g_calls.clear();
    std::memset(&entries_, 0, sizeof entries_);
    entries_.SDT_OpenPort = OpenPort;
    entries_.SDT_ClosePort = ClosePort;
    entries_.SDT_ResetSAM = ResetSam;
    entries_.SDT_GetSAMIDToStr = GetSamId;
    entries_.SDT_GetCOMBaud = GetComBaud;
    entries_.SDT_SetCOMBaud = SetComBaud;
    HostSettings::SetMessageBoxHandler([this](const MessageBoxCall& call) {
      notices_.push_back(call.text);
      return 0;
    });
    HostSettings::SetTraceSink([this](int, const std::string& line) { traces_.push_back(line); });
  }
  void TearDown() override {
    HostSettings::SetMessageBoxHandler(nullptr);
    HostSettings::SetTraceSink(nullptr);
  }

  sdt_device::PortState State(int openinif, int debug = 0) {
    return {&entries_, &port_, &lastResult_, openinif, debug};
  }

  SdtEntryTable entries_;
  int port_ = 1001;
  int lastResult_ = 7;
  Calls notices_;
  Calls traces_;
};

TEST_F(PortOperationsTest, OpenRecordsOpensOrRecoversAndTellsTheCode) {
  constexpr int kKept = 7;  // the last result before the open
  struct Case {
    const char* name;
    int openinif;
    long port;
    int openResult;
    long result;
    int portAfter;  // from 1001
    int lastResult;
    Calls calls;
    bool notice;
  };
  const std::vector<Case> cases = {
      {"open-inside: port 0 recorded", 1, 0, kSdtSuccess, 0, 0, kSdtSuccess, {}, false},
      {"open-inside: any port recorded", 1, 1017, 2, 0, 1017, kSdtSuccess, {}, false},
      {"port 0: nothing", 0, 0, kSdtSuccess, 0, 1001, kKept, {}, false},
      {"port below 0: nothing", 0, -3, kSdtSuccess, 0, 1001, kKept, {}, false},
      {"opens", 0, 3, kSdtSuccess, 0, 3, kSdtSuccess, {"open(3)"}, false},
      {"serial port fails: resets, close",
       0,
       3,
       2,
       -1,
       1001,
       2,
       {"open(3)", "reset(3,0)", "reset(3,1)", "close(3)"},
       true},
      {"last USB port fails: resets, close",
       0,
       1016,
       2,
       -1,
       1001,
       2,
       {"open(1016)", "reset(1016,0)", "reset(1016,1)", "close(1016)"},
       true},
      {"past the range fails: close only",
       0,
       1017,
       2,
       -1,
       1001,
       2,
       {"open(1017)", "close(1017)"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    port_ = 1001;
    lastResult_ = kKept;
    g_openResult = c.openResult;
    g_calls.clear();
    notices_.clear();
    EXPECT_EQ(sdt_device::OpenPort(State(c.openinif), c.port), c.result);
    EXPECT_EQ(port_, c.portAfter);
    EXPECT_EQ(lastResult_, c.lastResult);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(notices_, c.notice ? Calls{sdt_device::ResultText(c.lastResult)} : Calls{});
  }
}

TEST_F(PortOperationsTest, CloseAndResetTestTheirPortAndAnswer) {
  struct Case {
    const char* name;
    bool reset;  // else close
    int openinif;
    int port;    // the recorded port; the reset's argument
    int answer;  // of the vendor call
    long result;
    Calls calls;
  };
  const std::vector<Case> cases = {
      {"close, open-inside, no port", false, 1, 0, kSdtSuccess, 0, {}},
      {"close of port 0", false, 0, 0, kSdtSuccess, -1, {}},
      {"close of port -1", false, 0, -1, kSdtSuccess, -1, {}},
      {"close of port 1017", false, 0, 1017, kSdtSuccess, -1, {}},
      {"close of port 17 passes the test", false, 0, 17, kSdtSuccess, 0, {"close(17)"}},
      {"close not answered with 144", false, 0, 1001, 1, -1, {"close(1001)"}},
      {"reset with the open-inside flag", true, 1, 1001, kSdtSuccess, 0, {"reset(1001,1)"}},
      {"reset without a port test", true, 0, 0, kSdtSuccess, 0, {"reset(0,0)"}},
      {"reset not answered with 144", true, 0, 1001, 96, -1, {"reset(1001,0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    port_ = c.reset ? 1001 : c.port;
    g_closeResult = g_resetResult = c.answer;
    g_calls.clear();
    const long result = c.reset ? sdt_device::ResetSam(State(c.openinif), c.port)
                                : sdt_device::ClosePort(State(c.openinif));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(lastResult_, 7) << "only the open sets the last result";
    EXPECT_EQ(port_, c.reset ? 1001 : c.port) << "only the open records a port";
  }
  EXPECT_TRUE(notices_.empty());
}

// Nothing is written at or past the caller's length; an identifier that does not fit there
// with its NUL leaves an empty text and fails.
TEST_F(PortOperationsTest, SamIdentifierKeepsToTheCallersBuffer) {
  constexpr char kUntouched = 'Z';
  constexpr unsigned kBufferSize = 160;
  const std::string unterminated(kSdtSamIdSize, 'A');
  struct Case {
    const char* name;
    std::string written;  // by the library
    int answer;
    bool nullBuffer;
    unsigned length;
    long result;
    std::string text;  // what the buffer holds up to its NUL
  };
  const std::vector<Case> cases = {
      {"fits with its NUL", kId, kSdtSuccess, false, static_cast<unsigned>(kId.size() + 1), 0, kId},
      {"one byte short", kId, kSdtSuccess, false, static_cast<unsigned>(kId.size()), -1, ""},
      {"far too short", kId, kSdtSuccess, false, 16, -1, ""},
      {"a length of 0", kId, kSdtSuccess, false, 0, -1, std::string(kBufferSize, kUntouched)},
      {"no buffer", kId, kSdtSuccess, true, 128, -1, ""},
      {"unterminated, in the library's size", unterminated, kSdtSuccess, false, kSdtSamIdSize, -1,
       ""},
      {"unterminated, in a larger buffer", unterminated, kSdtSuccess, false, kBufferSize, 0,
       unterminated},
      {"not answered with 144: what it wrote, and -1", kId, 2, false, 128, -1, kId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_samText = c.written;
    g_samResult = c.answer;
    g_calls.clear();
    char buffer[kBufferSize];
    std::memset(buffer, kUntouched, sizeof buffer);
    EXPECT_EQ(sdt_device::ReadSamId(State(0), c.nullBuffer ? nullptr : buffer, c.length), c.result);
    EXPECT_EQ(g_calls, Calls{"samid(1001,0)"});
    if (c.nullBuffer) continue;
    EXPECT_EQ(std::string(buffer, strnlen(buffer, sizeof buffer)), c.text);
    for (size_t at = c.length; at < sizeof buffer; ++at) {
      ASSERT_EQ(buffer[at], kUntouched) << "byte " << at << " written";
    }
  }
}

TEST_F(PortOperationsTest, SamIdentifierTestsThePortAndTracesOnlyWithDebug) {
  char buffer[kSdtSamIdSize] = {0};
  for (int debug : {0, 1}) {
    SCOPED_TRACE(debug);
    traces_.clear();
    g_calls.clear();
    port_ = 0;
    EXPECT_EQ(sdt_device::ReadSamId(State(1, debug), buffer, sizeof buffer), -1);
    EXPECT_TRUE(g_calls.empty());
    port_ = 17;
    EXPECT_EQ(sdt_device::ReadSamId(State(1, debug), buffer, sizeof buffer), 0);
    EXPECT_EQ(g_calls, Calls{"samid(17,1)"});
    ASSERT_EQ(traces_.size(), debug != 0 ? 2u : 0u);
    if (debug == 0) continue;
    EXPECT_NE(traces_[0].find("CCardReader_SDT::GetSAMIDA"), std::string::npos);
    EXPECT_NE(traces_[0].find("port=0"), std::string::npos);
    EXPECT_NE(traces_[1].find("port=17, return iRet=144("), std::string::npos);
    EXPECT_NE(traces_[1].find("), success=1"), std::string::npos);
  }
}

TEST_F(PortOperationsTest, DeviceIdentifierComesFromTheCacheOrIsReadAnewAndCached) {
  struct Case {
    const char* name;
    std::string cached;
    bool force;
    int answer;
    std::string id;
    bool read;
    std::string cachedAfter;
  };
  const std::vector<Case> cases = {
      {"cached, not forced: no read", "cached-id", false, kSdtSuccess, "cached-id", false,
       "cached-id"},
      {"cached, forced: read and cached", "cached-id", true, kSdtSuccess, kId, true, kId},
      {"none cached: read and cached", "", false, kSdtSuccess, kId, true, kId},
      {"cannot be read: empty, the cache kept", "cached-id", true, 2, "", true, "cached-id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_samResult = c.answer;
    g_calls.clear();
    std::string cache = c.cached;
    const sdt_device::IdentifierCache place{[&] { return cache; },
                                            [&](const std::string& id) { cache = id; }};
    EXPECT_EQ(sdt_device::DeviceUniqueId(State(0), c.force, place), c.id);
    EXPECT_EQ(g_calls, c.read ? Calls{"samid(1001,0)"} : Calls{});
    EXPECT_EQ(cache, c.cachedAfter);
  }
}

// A library without the identifier's and the SAM reset's entries: the operations that need them
// fail without a call, a failed open still closes, and the others work.
TEST_F(PortOperationsTest, MissingEntriesRefuseOnlyTheOperationsThatNeedThem) {
  entries_.SDT_GetSAMIDToStr = nullptr;
  entries_.SDT_ResetSAM = nullptr;
  std::string cache = "cached-id";
  const sdt_device::IdentifierCache place{[&] { return cache; },
                                          [&](const std::string& id) { cache = id; }};
  char buffer[kSdtSamIdSize] = "x";
  EXPECT_EQ(sdt_device::ReadSamId(State(0), buffer, sizeof buffer), -1);
  EXPECT_EQ(sdt_device::DeviceUniqueId(State(0), true, place), "");
  EXPECT_EQ(cache, "cached-id");
  EXPECT_EQ(sdt_device::ResetSam(State(0), 1001), -1);
  EXPECT_EQ(sdt_device::ClosePort(State(0)), 0);
  EXPECT_EQ(g_calls, Calls{"close(1001)"});
  g_calls.clear();
  g_openResult = 2;
  EXPECT_EQ(sdt_device::OpenPort(State(0), 1002), -1);
  EXPECT_EQ(g_calls, (Calls{"open(1002)", "close(1002)"}));
}

// The probe of a port that the discovery tries: opened, identified when asked, and closed again
// when it opened but gave no identifier (outside the open-inside mode).
TEST_F(PortOperationsTest, TriedPortAnswersWhenItOpensAndIsIdentified) {
  struct Case {
    const char* name;
    int openinif;
    int openResult;
    int checkDevId;
    bool identified;
    bool answers;
    bool askedForId;
    Calls calls;
  };
  const std::vector<Case> cases = {
      {"opens, no identifier wanted", 0, kSdtSuccess, 0, false, true, false, {"open(5)"}},
      {"opens and is identified", 0, kSdtSuccess, 1, true, true, true, {"open(5)"}},
      {"opens, no identifier: closed",
       0,
       kSdtSuccess,
       1,
       false,
       false,
       true,
       {"open(5)", "close(5)"}},
      {"open-inside, no identifier: not closed", 1, kSdtSuccess, 1, false, false, true, {}},
      {"does not open: not asked",
       0,
       2,
       1,
       true,
       false,
       false,
       {"open(5)", "reset(5,0)", "reset(5,1)", "close(5)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_openResult = c.openResult;
    g_calls.clear();
    bool asked = false;
    EXPECT_EQ(sdt_device::TryPort(State(c.openinif), 5, c.checkDevId,
                                  [&] {
                                    asked = true;
                                    return c.identified;
                                  }),
              c.answers);
    EXPECT_EQ(asked, c.askedForId);
    EXPECT_EQ(g_calls, c.calls);
  }
}

TEST_F(PortOperationsTest, BaudRateIsSetOnlyWhenConfigured) {
  sdt_device::SetBaudRate(State(0), 0);
  EXPECT_TRUE(g_calls.empty());
  sdt_device::SetBaudRate(State(0), 115200);
  EXPECT_EQ(g_calls, (Calls{"getbaud(1001)", "setbaud(1001,9600,115200)"}));
}

}  // namespace
