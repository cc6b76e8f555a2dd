// The host's smaller services: translation, trace, log, events, message boxes, strings,
// text conversion and the device configuration path.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/hardware.h"
#include "host/host_settings.h"
#include "host/sync_com.h"
#include "host/utility.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::Gbk;

// A concrete IHardwareImpl whose overrides answer with false, zero, an empty value or
// HW_READER_UNKNOWN. The tests use it to reach what the base class itself provides: setDeviceDir,
// getDeviceDir and getDevConfigFile.
class Probe : public IHardwareImpl {
 public:
  bool isFunctionEnabled(HW_FUNCTION) override { return false; }
  int check() override { return 0; }
  std::string getDeviceUniqueID(bool) override { return std::string(); }
  bool initialize_impl() override { return false; }
  void terminate_impl() override {}
  HW_READER_TYPE getHardwareType() override { return HW_READER_UNKNOWN; }
  std::string getHardwareName() const override { return std::string(); }
  std::map<HW_CARD_TYPE, std::string> getSupportedCardType() override { return {}; }
};

class HostServices : public ::testing::Test {
 protected:
  // Settings made through HostSettings are not tied to one test, and several tests install
  // callbacks that capture their locals by reference. The reset after the body keeps both from
  // reaching the next test.
  void TearDown() override { HostSettings::ResetAll(); }
  testsupport::ScratchDir dir_;
};

// The source key selects the section and the number selects the key, so the 87 under [other] must
// not be returned for the first source.
TEST_F(HostServices, TranslateFromTheCatalogue) {
  std::string catalogue = dir_.Write("texts.ini",
                                     "[.\\cardlink_SDT]\n"
                                     "87 = 读卡器动态库加载失败\n"
                                     "245 = Reader not found\n"
                                     "[other]\n"
                                     "87 = wrong source\n");
  ASSERT_TRUE(HostSettings::SetTranslationCatalogue(catalogue));
  std::vector<std::string> seen;
  HostSettings::SetTranslateObserver(
      [&](const std::string& key, int number, const std::string& text) {
        seen.push_back(key + "|" + std::to_string(number) + "|" + text);
      });
  // The catalogue file is UTF-8, but the caller gets the text in GBK, hence the conversion of the
  // expected value.
  EXPECT_EQ(translateCode(".\\cardlink_SDT", 87, "default"), Gbk("读卡器动态库加载失败"));
  // The section matches without regard to case, while the observer below still receives the key as
  // the caller spelled it.
  EXPECT_EQ(translateCode(".\\CARDLINK_sdt", 245, "default"), "Reader not found");
  EXPECT_EQ(translateCode(".\\cardlink_SDT", 999, "default"), "default");  // miss
  EXPECT_EQ(translateCode(".\\unknown", 87, "default"), "default");
  // The observer runs for hits and misses alike and is given the default text, not the
  // translation: the hit on 87 is recorded with "default".
  EXPECT_EQ(seen,
            (std::vector<std::string>{".\\cardlink_SDT|87|default", ".\\CARDLINK_sdt|245|default",
                                      ".\\cardlink_SDT|999|default", ".\\unknown|87|default"}));
}

// One bad line refuses the whole catalogue. The first case has a good entry for 87 ahead of the
// broken line, and the lookup of 87 must still give the default.
TEST_F(HostServices, BadCataloguesGiveTheDefaults) {
  struct Case {
    const char* name;
    const char* content;
  };
  const Case cases[] = {
      {"no-equals.ini", "[.\\cardlink_SDT]\n87 = text\nthis line is broken\n"},
      {"no-number.ini", "[.\\cardlink_SDT]\nabc = text\n"},
      {"not-utf8.ini", "[.\\cardlink_SDT]\n87 = \xB6\xC1\xBF\xA8\n"},
      // Malformed UTF-8 of every kind: a stray continuation byte, a character cut at the end,
      // overlong forms, a surrogate, a code point beyond U+10FFFF.
      {"stray.ini",
       "[.\\cardlink_SDT]\n87 = a\x80"
       "b\n"},
      {"cut.ini", "[.\\cardlink_SDT]\n87 = \xE8\xAF\n"},
      {"overlong-2.ini", "[.\\cardlink_SDT]\n87 = \xC0\xAF\n"},
      {"overlong-3.ini", "[.\\cardlink_SDT]\n87 = \xE0\x80\xAF\n"},
      {"surrogate.ini", "[.\\cardlink_SDT]\n87 = \xED\xA0\x80\n"},
      {"beyond.ini", "[.\\cardlink_SDT]\n87 = \xF4\x90\x80\x80\n"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(HostSettings::SetTranslationCatalogue(dir_.Write(c.name, c.content))) << c.name;
    EXPECT_EQ(translateCode(".\\cardlink_SDT", 87, "default"), "default") << c.name;
  }
  EXPECT_FALSE(HostSettings::SetTranslationCatalogue(dir_.path() + "/missing.ini"));
  EXPECT_EQ(translateCode(".\\cardlink_SDT", 87, "default"), "default");
  // An empty path is accepted and returns true, unlike the path of a missing file just above.
  EXPECT_TRUE(HostSettings::SetTranslationCatalogue(""));
  // Well-formed characters of two, three and four bytes are taken.
  EXPECT_TRUE(HostSettings::SetTranslationCatalogue(dir_.Write(
      "widths.ini", "[.\\cardlink_SDT]\n87 = \xC2\xA9 \xE8\xAF\xBB \xF0\xA0\x80\x80\n")));
  EXPECT_TRUE(HostSettings::SetTranslationCatalogue(""));
}

TEST_F(HostServices, TraceLinesReachTheSinkOrTheFile) {
  std::vector<std::pair<int, std::string>> lines;
  HostSettings::SetTraceSink(
      [&](int level, const std::string& line) { lines.emplace_back(level, line); });
  std::string big(5000, 'z');
  // The return value is the length of the formatted line. "12:00:00" is 8 characters, "[sdt-0-7]"
  // is 9, and the two blanks make 19; with the 5000 of `big` that is 5019, so a long line must not
  // be cut.
  EXPECT_EQ(DebugTrace(5, "%s [%s-%d-%d] %s", "12:00:00", "sdt", 0, 7, big.c_str()),
            static_cast<int>(19 + big.size()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, 5);
  EXPECT_EQ(lines[0].second, "12:00:00 [sdt-0-7] " + big);

  // The sink is removed before the file is named, so the next lines go to the file. There each
  // line ends in a newline, which the sink did not get.
  HostSettings::SetTraceSink(nullptr);
  std::string file = dir_.path() + "/trace.log";
  HostSettings::SetTraceFile(file);
  DebugTrace(5, "one %d", 1);
  DebugTrace(5, "two");
  // The file is read while it is still the trace file, so a line has to be readable there as soon
  // as DebugTrace returns.
  std::ifstream in(file);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "one 1\ntwo\n");
}

TEST_F(HostServices, BizIdIsPerThread) {
  setThreadBizId(42);
  // Starts at 1 so that the 0 expected below can only have come from the new thread. The join
  // makes it fit to read afterwards.
  unsigned other = 1;
  std::thread([&] { other = getThreadBizId(); }).join();
  EXPECT_EQ(getThreadBizId(), 42u);
  EXPECT_EQ(other, 0u);
}

TEST_F(HostServices, LogRecordCarriesEveryField) {
  std::vector<LogRecord> records;
  HostSettings::SetLogSink([&](const LogRecord& record) { records.push_back(record); });
  RQLogPool* pool = RQLogPool::Instance();
  RQLoggerBase& logger = pool->AllocLogger();
  // Category, level, source key and line are given to open, the text is gathered through the
  // stream from write, and the sink's record is checked after commit.
  logger.open(1, 2, ".\\cardlink_SDT", 316);
  logger.write("id = ") << ""
                        << ", dir="
                        << "sdt" << std::endl;
  logger.commit();
  pool->FreeLogger(&logger);
  pool->FreeLogger(&logger);  // a second give-back is ignored
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].category, 1);
  EXPECT_EQ(records[0].level, 2);
  EXPECT_EQ(records[0].sourceKey, ".\\cardlink_SDT");
  EXPECT_EQ(records[0].line, 316);
  // The empty string adds nothing between "id = " and ", dir=", and std::endl stays in the record
  // as a newline.
  EXPECT_EQ(records[0].text, "id = , dir=sdt\n");

  HostSettings::SetLogSink(nullptr);
  std::string file = dir_.path() + "/host.log";
  HostSettings::SetLogFile(file);
  RQLoggerBase& second = pool->AllocLogger();
  second.open(1, 2, "key", 9);
  second.write("text") << std::endl;
  second.commit();
  pool->FreeLogger(&second);
  std::ifstream in(file);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  // Just the part from the category and level onwards is compared; what the line holds before it
  // is left open.
  EXPECT_NE(line.find(" [1/2] key:9 text"), std::string::npos) << line;
  // getline has taken off one newline, so ending in "text" shows that nothing else follows the
  // message on its line.
  EXPECT_EQ(line.substr(line.size() - 4), "text");
}

TEST_F(HostServices, EventsRunInOrderAndCount) {
  CEventManager* events = CEventManager::Instance();
  std::vector<int> order;
  int a = events->addListener(1002, [&](int, std::intptr_t, void*) { order.push_back(1); });
  // This listener records the parameter it is given, so `order` shows both the sequence of the
  // calls and that the value was passed through.
  int b = events->addListener(
      1002, [&](int, std::intptr_t param, void*) { order.push_back(static_cast<int>(param)); });
  int c = events->addListener(1003, [&](int, std::intptr_t, void*) { order.push_back(3); });
  // notify returns how many listeners ran. The one added for 1003 is not among them, so the result
  // is 2 and no 3 appears in `order`.
  EXPECT_EQ(events->notify(1002, 2, nullptr), 2);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  events->removeListener(a);
  EXPECT_EQ(events->notify(1002, 5, nullptr), 1);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 5}));
  EXPECT_EQ(events->notify(4711, 0, nullptr), 0);
  // The listeners refer to `order`, a local of this test, while the manager comes from Instance()
  // and outlives it, so they are taken out before the test ends.
  events->removeListener(b);
  events->removeListener(c);
}

TEST_F(HostServices, ListenersMayChangeTheListAndThrow) {
  CEventManager* events = CEventManager::Instance();
  int added = 0;
  int self = 0;
  // The id is known only once addListener has returned, so `self` is declared first and captured
  // by reference; the listener reads it later, when notify runs it.
  self = events->addListener(7, [&](int, std::intptr_t, void*) {
    events->removeListener(self);
    added = events->addListener(
        7, [](int, std::intptr_t, void*) { throw std::runtime_error("listener failed"); });
  });
  EXPECT_EQ(events->notify(7, 0, nullptr), 1);  // the new listener runs from the next notify
  // The first listener has removed itself, so the one it added is what runs now, and its exception
  // passes through notify to the caller.
  EXPECT_THROW(events->notify(7, 0, nullptr), std::runtime_error);
  // Removing and notifying after the throw also shows that the manager stays usable: a lock still
  // held from the failed notify would block here.
  events->removeListener(added);
  EXPECT_EQ(events->notify(7, 0, nullptr), 0);
}

TEST_F(HostServices, EventsFromManyThreads) {
  CEventManager* events = CEventManager::Instance();
  std::atomic<int> runs{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // Listeners of one thread may be run by another thread's notify, which is why the counter
        // is atomic.
        int id = events->addListener(9, [&](int, std::intptr_t, void*) { ++runs; });
        events->notify(9, 0, nullptr);
        events->removeListener(id);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Each thread has its own listener registered whenever it notifies, so 8 threads with 200 rounds
  // give at least 1600 runs. Listeners of other threads may run in the same notify, so the total
  // has no exact value.
  EXPECT_GE(runs.load(), 1600);
  EXPECT_EQ(events->notify(9, 0, nullptr), 0);
}

// One thread keeps changing and resetting the settings while four others use the services. The
// checks accept any state a user may meet between two changes, but not a mixture or an empty
// result.
TEST_F(HostServices, SettingsChangeWhileServicesRun) {
  std::string catalogue = dir_.Write("texts.ini", "[k]\n1 = one\n");
  std::string profile = dir_.Write("device.ini", "[port]\nport = 1001\n");
  std::atomic<bool> stop{false};
  std::atomic<int> traced{0};
  std::thread changer([&] {
    for (int i = 0; i < 100; ++i) {
      // Odd rounds install the catalogue and even rounds pass an empty path, so a user may see
      // either "one" or "default".
      HostSettings::SetTranslationCatalogue(i % 2 ? catalogue : "");
      HostSettings::SetTraceSink([&](int, const std::string&) { ++traced; });
      HostSettings::SetSerialDevice(3, "/dev/pts/" + std::to_string(i));
      HostSettings::SetDevConfigFile("sdt", profile);
      HostSettings::ResetAll();
    }
    stop = true;
  });
  std::vector<std::thread> users;
  for (int t = 0; t < 4; ++t) {
    users.emplace_back([&] {
      // Each thread has a Probe of its own, so what the threads share is the host's settings and
      // not the object.
      Probe probe;
      while (!stop) {
        std::string text = translateCode("k", 1, "default");
        EXPECT_TRUE(text == "one" || text == "default") << text;
        DebugTrace(5, "line %d", 1);
        // Port 3 has a device in either state: the path set by the other thread or, after a reset,
        // the platform's own name for serial port 3.
        EXPECT_FALSE(RQSyncCom::DevicePath(3).empty());
        EXPECT_FALSE(probe.getDevConfigFile("sdt").empty());
        // The profile is written once before the threads start and is read from disk on each call,
        // so the changing settings must not affect this value.
        EXPECT_EQ(pnxGetPrivateProfileInt("port", "port", 0, profile.c_str()), 1001u);
      }
    });
  }
  // The changer is joined first because it sets `stop` after its last round, and the users loop
  // until they see that.
  changer.join();
  for (std::thread& user : users) user.join();
}

TEST_F(HostServices, MessageBoxesWithAndWithoutHandler) {
  // Without a handler a notice answers 1 and a question answers 7; SetDefaultAnswer then changes
  // the answer to the question to 6.
  EXPECT_EQ(AllMessageBox(Gbk("请放卡"), 0, 0), 1);
  EXPECT_EQ(AllMessageBox(3, Gbk("是否重试?"), 4, 0), 7);
  HostSettings::SetDefaultAnswer(6);
  EXPECT_EQ(AllMessageBox(3, Gbk("是否重试?"), 4, 0), 6);

  std::vector<MessageBoxCall> calls;
  HostSettings::SetMessageBoxHandler([&](const MessageBoxCall& call) {
    calls.push_back(call);
    return call.form == MessageBoxCall::kQuestion ? 6 : 1;
  });
  // The handler's return value becomes the caller's answer. A first argument of 1 arrives as
  // kFailure and 3 as kQuestion, while the overload without that number arrives as kNotice.
  EXPECT_EQ(AllMessageBox(1, "failure", 0, 0), 1);
  EXPECT_EQ(AllMessageBox(3, "question", 4, 0), 6);
  EXPECT_EQ(AllMessageBox("notice", 0, 0), 1);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].form, MessageBoxCall::kFailure);
  EXPECT_EQ(calls[1].form, MessageBoxCall::kQuestion);
  EXPECT_EQ(calls[1].buttons, 4u);
  EXPECT_EQ(calls[2].form, MessageBoxCall::kNotice);
  EXPECT_EQ(calls[2].text, "notice");
}

TEST_F(HostServices, StringHelpers) {
  std::string big(10000, 'q');
  // VFormat measures the text before it allocates, so 10000 characters and the "-5" after them
  // come back whole.
  EXPECT_EQ(RQString::Format("%s-%d", big.c_str(), 5), big + "-5");
  EXPECT_EQ(RQString::Format("%s", ""), "");
  struct Case {
    const char* path;
    const char* folder;
  };
  const Case cases[] = {
      {"/opt/host/bin/cardlink", "/opt/host/bin"},
      {"C:\\host\\bin\\host.exe", "C:\\host\\bin"},
      {"mixed/dir\\file", "mixed/dir"},
      {"file", ""},
      {"/file", "/"},
  };
  // The last separator of either kind ends the folder and is dropped with the file name. In
  // "/file" it is at index 0, where GetDirectory keeps it, so the root stays "/".
  for (const Case& c : cases) EXPECT_EQ(RQString::GetDirectory(c.path), c.folder) << c.path;
  std::string now = RQString::GetTimeString("%H:%M:%S", true);
  ASSERT_EQ(now.size(), 8u);
  EXPECT_EQ(now[2], ':');
  EXPECT_EQ(RQString::GetTimeString("%Y", false).size(), 4u);
}

TEST_F(HostServices, TextConversionReplacesBadBytes) {
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk("居民身份证")), "居民身份证");
  EXPECT_EQ(GbkToUtf8("ab\xFF"), "ab?");
  // 0xC3 begins a two-byte character, but "(" cannot continue it. Just the bad byte becomes "?",
  // and the "(" after it is kept.
  EXPECT_EQ(Utf8ToGbk("a\xC3(b"), "a?(b");
  EXPECT_EQ(Utf8ToGbk("x\xF0\x9F\x98\x80y"), "x?y");  // an emoji has no GBK form
  EXPECT_EQ(GbkToUtf8(std::string("\xB6", 1)), "?");  // cut in half
}

// The device directory is a name under hardware/, never a path: a refused name is not taken,
// and names no configuration file.
TEST_F(HostServices, DeviceDirectoryIsAPlainName) {
  struct Case {
    // A std::string rather than a C string, so that the case with a zero byte keeps its full 5
    // bytes and is not seen as plain "sdt".
    std::string dir;
    bool taken;
  } cases[] = {
      {"sdt", true},
      {"sdt-2.reader", true},
      {"", false},
      {".", false},
      {"..", false},
      {"sdt..", false},
      {"../../other/hardware/sdt", false},
      {"/opt/other", false},
      {"a/b", false},
      {"a\\b", false},
      {"C:other", false},
      {std::string("sdt\0x", 5), false},
      // Windows would open "sdt" for these.
      {"sdt.", false},
      {"sdt ", false},
      {"sdt. .", false},
      {" sdt", true},
      {"sdt.x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.dir + "\"");
    Probe probe;
    // A known good name is set first, so that a refusal can be seen to leave the earlier name in
    // place.
    ASSERT_TRUE(probe.setDeviceDir("before"));
    EXPECT_EQ(c.taken, probe.setDeviceDir(c.dir));
    EXPECT_EQ(c.taken ? c.dir : "before", probe.getDeviceDir());
    // getDevConfigFile judges its own argument: after a refusal the stored name is the valid
    // "before", yet the refused name still gives an empty path.
    EXPECT_EQ(c.taken, !probe.getDevConfigFile(c.dir).empty());
  }
}

// The platform's device of serial port n, and of USB port n when nothing maps it: on Windows
// a USB port has none (its virtual COM port may have any number).
std::string SerialDevice(int n) {
#if defined(_WIN32)
  return "\\\\.\\COM" + std::to_string(n);
#else
  // Linux counts these devices from 0, so serial port 16 is /dev/ttyS15.
  return "/dev/ttyS" + std::to_string(n - 1);
#endif
}
std::string UnmappedUsbDevice(int n) {
#if defined(_WIN32)
  // The number plays no part in this branch; the cast avoids a warning about an unused parameter.
  static_cast<void>(n);
  return std::string();
#else
  // `n` counts USB ports from 1, so port 1001 is passed as 1 and gives /dev/ttyUSB0.
  return "/dev/ttyUSB" + std::to_string(n - 1);
#endif
}

// A USB port reaches a COM port only as section "usb-serial" of .\config\hardware.ini or
// HostSettings::SetSerialDevice says; serial ports are not mapped.
TEST_F(HostServices, UsbPortsMapToComPortsOnlyAsConfigured) {
  // The refused values fail different checks in MappedComPort: COM0 and COM256 the range, COM05
  // the leading zero, COM5x the digits, and "5" and the two paths the length of 4 to 6. Each then
  // falls back to the unmapped device. "3 = COM9" is not looked up, because port 3 is no USB port.
  struct Case {
    const char* section;  // the content of [usb-serial], or null for no file
    int port;
    std::string device;
  } cases[] = {
      {nullptr, 1001, UnmappedUsbDevice(1)},
      {nullptr, 16, SerialDevice(16)},
      {"1001 = COM5", 1001, SerialDevice(5)},
      {"1001 = com12", 1001, SerialDevice(12)},
      {"1001 = COM255", 1001, SerialDevice(255)},
      {"1001 = COM5", 1002, UnmappedUsbDevice(2)},
      {"3 = COM9", 3, SerialDevice(3)},
      {"1001 = COM0", 1001, UnmappedUsbDevice(1)},
      {"1001 = COM256", 1001, UnmappedUsbDevice(1)},
      {"1001 = COM05", 1001, UnmappedUsbDevice(1)},
      {"1001 = COM5x", 1001, UnmappedUsbDevice(1)},
      {"1001 = 5", 1001, UnmappedUsbDevice(1)},
      {"1001 = /dev/sda", 1001, UnmappedUsbDevice(1)},
      {"1001 = \\\\.\\PhysicalDrive0", 1001, UnmappedUsbDevice(1)},
  };
  const std::filesystem::path previous = std::filesystem::current_path();
  // DevicePath looks for config\hardware.ini relative to the working directory, so the test has to
  // run inside its scratch folder.
  std::filesystem::current_path(dir_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section ? c.section : "(no file)") + ", port " +
                 std::to_string(c.port));
    // Takes away the file of the case before, so that a case with a null section really runs
    // without one. Removing a file that does not exist is no error here.
    std::filesystem::remove("config/hardware.ini");
    if (c.section != nullptr) {
      dir_.Write("config/hardware.ini", std::string("[usb-serial]\n") + c.section + "\n");
    }
    EXPECT_EQ(c.device, RQSyncCom::DevicePath(c.port));
  }
  // The host's own setting comes first.
  HostSettings::SetSerialDevice(1001, "/dev/pts/9");
  EXPECT_EQ("/dev/pts/9", RQSyncCom::DevicePath(1001));
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  std::filesystem::current_path(previous);
}

TEST_F(HostServices, DeviceConfigurationPath) {
  Probe probe;
  EXPECT_EQ(HostSettings::ProgramFolder(), testsupport::ExecutableFolder());
  EXPECT_EQ(probe.getDevConfigFile("sdt"),
            testsupport::ExecutableFolder() + "/hardware/sdt/device.ini");
  HostSettings::SetProgramFolder("/opt/host");
  // The path is built from the program folder at the time of the call, so the same Probe follows
  // the change.
  EXPECT_EQ(probe.getDevConfigFile("sdt"), "/opt/host/hardware/sdt/device.ini");
  // This replaces the whole path for the one device name; "other" is still built from the program
  // folder.
  HostSettings::SetDevConfigFile("sdt", "/tmp/test-device.ini");
  EXPECT_EQ(probe.getDevConfigFile("sdt"), "/tmp/test-device.ini");
  EXPECT_EQ(probe.getDevConfigFile("other"), "/opt/host/hardware/other/device.ini");
  // Moved away from 0 first, so that the 0 checked below shows that ResetAll restores this global
  // as well as the two paths.
  g_enableTranslate = 1;
  HostSettings::ResetAll();
  EXPECT_EQ(probe.getDevConfigFile("sdt"),
            testsupport::ExecutableFolder() + "/hardware/sdt/device.ini");
  EXPECT_EQ(g_enableTranslate, 0);
  EXPECT_EQ(g_systemLanguageCode, 936);
}

}  // namespace
