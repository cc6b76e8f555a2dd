// The module loaded by a host of someone else's (foreign_host.h): built from the installed
// headers alone, linking no library of ours, with its own device manager, device base, record,
// parser, profile readers, events, log, serial port and platform functions. The main read
// suites run against it on the simulated reader, in a program folder of the test's own.
#include "foreign_host.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/hardware.h"
#include "host/utility.h"
#include "read/read_events.h"

namespace fs = std::filesystem;
using foreign::Gbk;

namespace {

constexpr char kDefaultNumber[] = "110105199003071239";
constexpr char kDefaultSam[] = "05.01-20261222-0000001-1234567890";

// Whether our host library is in the process.
bool OurHostLibraryLoaded() {
  void* handle = dlopen("libcardhost.so.1", RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

// One event as this host's listener received it.
struct Event {
  int number = 0;
  IHardware* device = nullptr;
  IFunction* reader = nullptr;
  std::vector<std::string> data;
  const void* dataAddress = nullptr;
};

// A program folder of its own (the stand-ins in hardware/sdt/, libsdtsim beside the host's
// executable path, the configuration), which is also the working folder; the module loaded
// into this host from the build.
class ForeignHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/foreign-host-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    fs::create_directories(folder_ / "hardware" / "sdt");
    fs::create_directories(folder_ / "config");
    for (const char* library : {"sdtapi.dll", "WltRS.dll"}) {
      fs::copy_file(fs::path(FOREIGN_STANDIN_DIR) / library,
                    folder_ / "hardware" / "sdt" / library);
    }
    fs::copy_file(FOREIGN_SIM_LIBRARY, folder_ / fs::path(FOREIGN_SIM_LIBRARY).filename());
    std::ofstream(folder_ / "config" / "hardware.ini") << "[COMMON]\nOPEN_WHEN_EACH_READ=0\n";
    WriteDeviceConfig("");
    WriteScenario("[card]\nsample=default\n");
    previous_ = fs::current_path();
    fs::current_path(folder_);
    foreign::SetProgramPath((folder_ / "foreign_host").string());
    for (int event : {kEventSecondRead, kEventIcCardRead}) {
      listeners_.push_back(CEventManager::Instance()->addListener(
          event,
          [this](int number, std::intptr_t param, void* data) { OnEvent(number, param, data); }));
    }
  }

  void TearDown() override {
    if (module_ != nullptr) dlclose(module_);
    for (int id : listeners_) CEventManager::Instance()->removeListener(id);
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  void WriteScenario(const std::string& text) {
    std::ofstream(folder_ / "hardware" / "sdt" / "sim.ini") << text;
  }
  void WriteDeviceConfig(const std::string& text) {
    std::ofstream(folder_ / "hardware" / "sdt" / "device.ini") << text;
  }

  // Loads the module as a host does; the registrar hands its reader to this host's manager.
  void Load() {
    module_ = dlopen(FOREIGN_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    std::vector<IHardware*> devices = CHardwareMgr::Instance()->hardwareList();
    ASSERT_EQ(devices.size(), 1u);
    device_ = devices[0];
    device_->setDeviceDir("sdt");
    reader_ = dynamic_cast<ItfCardReader2nd*>(device_->getInterface("ItfCardReaderUID"));
    ASSERT_NE(reader_, nullptr);
  }

  void OnEvent(int number, std::intptr_t param, void* data) {
    Event event;
    event.number = number;
    if (number == kEventSecondRead) {
      auto* record = reinterpret_cast<SecondReadEventRecord*>(param);
      event.device = record->device;
      event.reader = record->reader;
    } else {
      auto* record = reinterpret_cast<IcCardEventRecord*>(param);
      event.device = record->device;
      event.reader = record->reader;
    }
    event.data = *static_cast<std::vector<std::string>*>(data);
    event.dataAddress = data;
    std::lock_guard<std::mutex> lock(eventsMutex_);
    events_.push_back(event);
  }

  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    return events_;
  }

  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const foreign::Box& box : foreign::Boxes()) texts.push_back(foreign::Utf8(box.text));
    return texts;
  }

  fs::path folder_;
  fs::path previous_;
  void* module_ = nullptr;
  IHardware* device_ = nullptr;
  ItfCardReader2nd* reader_ = nullptr;
  std::vector<int> listeners_;
  std::mutex eventsMutex_;
  std::vector<Event> events_;
};

TEST_F(ForeignHostTest, LoadingBindsTheModuleToThisHostAlone) {
  ASSERT_NO_FATAL_FAILURE(Load());
  EXPECT_FALSE(OurHostLibraryLoaded());
  EXPECT_EQ(foreign::Calls("addHardware"), 1);
  EXPECT_EQ(device_->getHardwareType(), HW_READER_2ND_ID_CARD);
  EXPECT_EQ(device_->getHardwareName(), "sdt");
  std::map<HW_CARD_TYPE, std::string> types = device_->getSupportedCardType();
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[HW_CARD_2ND_ID], Gbk("二代身份证"));
  // The interface inherited unchanged is this host's.
  std::vector<std::string> none;
  EXPECT_EQ(reader_->readUID(none, nullptr), "none");
  dlclose(module_);
  module_ = nullptr;
  EXPECT_EQ(foreign::Calls("removeHardware"), 1);
  EXPECT_TRUE(CHardwareMgr::Instance()->hardwareList().empty());
}

TEST_F(ForeignHostTest, ReadsTheResidentCardThroughThisHostsRecordParserAndFileMove) {
  ASSERT_NO_FATAL_FAILURE(Load());
  ASSERT_TRUE(device_->initialize());
  EXPECT_EQ(device_->port, 1001);
  EXPECT_TRUE(CHardwareMgr::Instance()->isUsbUsed(1001));
  std::vector<std::string> out;
  ASSERT_TRUE(reader_->readCard(out, HW_CARD_2ND_ID, true, 0))
      << ::testing::PrintToString(BoxTexts());

  const std::vector<std::string> expected = {Gbk("陈思远"),
                                             Gbk("男"),
                                             Gbk("汉"),
                                             "19900307",
                                             kDefaultNumber,
                                             Gbk("某省某市和平区幸福路88号3栋2单元501室"),
                                             Gbk("某市公安局和平分局"),
                                             "20160601",
                                             "20360601",
                                             Gbk("某省某市新区光明大道100号"),
                                             "",
                                             "",
                                             ""};
  EXPECT_EQ(out, expected);
  const std::string photo = std::string("img\\P") + kDefaultNumber + ".bmp";
  EXPECT_EQ(reader_->getHeadFileName(), photo);
  std::ifstream bitmap(folder_ / "img" / (std::string("P") + kDefaultNumber + ".bmp"));
  EXPECT_EQ(bitmap.get(), 'B');
  EXPECT_EQ(bitmap.get(), 'M');
  EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());

  EXPECT_EQ(foreign::Calls("Parse2ndMsg"), 1);
  EXPECT_GE(foreign::Calls("PERSONINFOA::toLocal"), 1);
  EXPECT_EQ(foreign::Calls("UpdateLastSuccessTime"), 1);
  EXPECT_GE(foreign::Calls("pnxMoveFile"), 1);

  // Event 1002 reached this host's listener, with the record's address as a pointer-sized
  // param and the caller's own output as data.
  std::vector<Event> events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, kEventSecondRead);
  EXPECT_EQ(events[0].device, device_);
  EXPECT_EQ(events[0].reader, static_cast<IFunction*>(reader_));
  EXPECT_EQ(events[0].dataAddress, &out);
  EXPECT_EQ(events[0].data, expected);

  // The paths that reach the host are the module's, with backslashes: the vendor's libraries
  // beside this host's executable path, the shared file, the photo's place.
  const std::string folder = folder_.string();
  std::vector<std::string> libraries = foreign::LibraryPaths();
  ASSERT_GE(libraries.size(), 2u);
  EXPECT_EQ(libraries[0], folder + "\\hardware\\sdt\\sdtapi.dll");
  EXPECT_EQ(libraries[1], folder + "\\hardware\\sdt\\WltRS.dll");
  std::vector<std::string> files = foreign::ProfileFiles();
  EXPECT_NE(std::find(files.begin(), files.end(), ".\\config\\hardware.ini"), files.end());
  EXPECT_NE(std::find(files.begin(), files.end(), folder + "\\hardware\\sdt\\device.ini"),
            files.end());
  std::vector<std::string> moves = foreign::Moves();
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().substr(moves.back().find(" -> ") + 4), photo);

  device_->terminate();
  EXPECT_EQ(device_->port, 0);
  EXPECT_FALSE(CHardwareMgr::Instance()->isUsbUsed(1001));
  EXPECT_FALSE(OurHostLibraryLoaded());
}

// The other kinds of card: the record's ten fields from this host's parser, elements 10 and 11
// read by the module itself.
TEST_F(ForeignHostTest, ReadsThePermitAndTheForeignCard) {
  struct Case {
    const char* sample;
    const char* name;
    const char* number;
    const char* extra1;
    const char* extra2;
  };
  const Case cases[] = {
      {"permit", "梁海澄", "810000198802290028", "H12345678", "01"},
      {"foreign-2017", "江约翰", "GBR110079061002",
       "EXAMPLE-SAMPLEWORTH, JONATHAN ALEXANDER MAXIMILIAN FREDERICK", "GBR"},
  };
  ASSERT_NO_FATAL_FAILURE(Load());
  ASSERT_TRUE(device_->initialize());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    WriteScenario(std::string("[card]\nsample=") + c.sample + "\n");
    std::vector<std::string> out;
    ASSERT_TRUE(reader_->readCard(out, HW_CARD_2ND_ID, true, 0))
        << ::testing::PrintToString(BoxTexts());
    ASSERT_EQ(out.size(), 13u);
    EXPECT_EQ(out[0], Gbk(c.name));
    EXPECT_EQ(out[4], c.number);
    EXPECT_EQ(out[10], c.extra1);
    EXPECT_EQ(out[11], c.extra2);
    EXPECT_EQ(reader_->getHeadFileName(), std::string("img\\P") + c.number + ".bmp");
    EXPECT_TRUE(fs::exists(folder_ / "img" / (std::string("P") + c.number + ".bmp")));
  }
  EXPECT_EQ(Events().size(), 2u);
}

// What the reader does not read: a card type it does not support, a card whose layout nobody
// here knows, no card. Nothing is appended, no photo filed, no event sent; the notices are
// the module's own texts: readCard's only when promptError asks for them, the identity read's
// refusal always.
TEST_F(ForeignHostTest, RefusesCardsItCannotReadAndSaysSoOnlyWhenAsked) {
  struct Case {
    const char* what;
    const char* sample;
    HW_CARD_TYPE type;
    bool promptError;
    const char* notice;  // the last notice shown, or null for none
    int kind;            // its form: 0 readCard's notice, 1 a failure notice
  };
  const Case cases[] = {
      {"card type 2", "default", HW_CARD_IC, true, "指定的硬件不支持这种卡类型！", 0},
      {"card type 2, quiet", "default", HW_CARD_IC, false, nullptr, 0},
      {"no card", "none", HW_CARD_2ND_ID, true,
       "二代身份证读卡器读卡失败，请插入证件或者取出证件再重新插入！", 0},
      {"no card, quiet", "none", HW_CARD_2ND_ID, false, nullptr, 0},
      {"the 2023 foreign card", "foreign-2023", HW_CARD_2ND_ID, false,
       "不支持2023年版外国人永久居留身份证", 1},
  };
  ASSERT_NO_FATAL_FAILURE(Load());
  ASSERT_TRUE(device_->initialize());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteScenario(std::string("[card]\nsample=") + c.sample + "\n");
    const size_t boxesBefore = foreign::Boxes().size();
    std::vector<std::string> out;
    EXPECT_FALSE(reader_->readCard(out, c.type, c.promptError, 0));
    EXPECT_TRUE(out.empty());
    std::vector<foreign::Box> boxes = foreign::Boxes();
    if (c.notice == nullptr) {
      EXPECT_EQ(boxes.size(), boxesBefore) << ::testing::PrintToString(BoxTexts());
    } else {
      ASSERT_GT(boxes.size(), boxesBefore);
      EXPECT_EQ(boxes.back().text, Gbk(c.notice));
      EXPECT_EQ(boxes.back().kind, c.kind);
    }
  }
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(reader_->getHeadFileName(), "");
  EXPECT_FALSE(fs::exists(folder_ / "img"));
}

// The serial number and an IC card's number, over this host's RQSyncCom in the open-inside
// mode, from the simulated reader's virtual serial reader; event 1003 to this host's listener.
TEST_F(ForeignHostTest, ReadsTheSerialNumberAndAnIcCardsNumberThroughThisHostsSerialPort) {
  WriteDeviceConfig("[common]\nopeninif=1\n");
  WriteScenario("[card]\nsample=default\n[serial]\nvirtual=1\n");
  ASSERT_NO_FATAL_FAILURE(Load());
  ASSERT_TRUE(device_->initialize());
  std::vector<std::string> out;
  ASSERT_TRUE(reader_->readCard(out, HW_CARD_2ND_ID, false, 2));
  ASSERT_EQ(out.size(), 13u);
  EXPECT_EQ(out[12], "0123456789abcdef");
  EXPECT_GE(foreign::Calls("RQSyncCom::open"), 1);
  device_->terminate();

  // The virtual serial reader takes its card when the stand-in is loaded again.
  WriteScenario("[card]\nsample=ic\nic-number=42\n[serial]\nvirtual=1\n");
  ASSERT_TRUE(device_->initialize());
  std::vector<std::string> none;
  EXPECT_FALSE(reader_->readCard(none, HW_CARD_2ND_ID, false, 10));
  EXPECT_TRUE(none.empty());
  device_->terminate();

  std::vector<Event> events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].number, kEventSecondRead);
  EXPECT_EQ(events[0].data[12], "0123456789abcdef");
  EXPECT_EQ(events[1].number, kEventIcCardRead);
  EXPECT_EQ(events[1].device, device_);
  EXPECT_EQ(events[1].reader, static_cast<IFunction*>(reader_));
  ASSERT_EQ(events[1].data.size(), 13u);
  EXPECT_EQ(events[1].data[4], "0000000042");
  EXPECT_EQ(device_->getInfo("checkout", "-"), "0");
}

// The health check keeps its state in this host's information map and writes its record
// through this host's logger, calling its operations in their slot order.
TEST_F(ForeignHostTest, HealthCheckUsesThisHostsInformationMapAndLogger) {
  ASSERT_NO_FATAL_FAILURE(Load());
  ASSERT_TRUE(device_->initialize());
  EXPECT_EQ(device_->check(), 0);
  EXPECT_EQ(device_->getInfo("error", "-"), "0");
  EXPECT_EQ(device_->getInfo("device-unique-id", "-"), kDefaultSam);
  EXPECT_TRUE(foreign::Log().empty());
  device_->terminate();

  EXPECT_EQ(device_->check(), -1);
  EXPECT_EQ(device_->getInfo("error", "-"), "1");
  std::vector<foreign::LogEntry> log = foreign::Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].category, 1);
  EXPECT_EQ(log[0].level, 2);
  EXPECT_EQ(log[0].sourceKey, ".\\cardlink_SDT");
  EXPECT_EQ(log[0].line, 316);
  EXPECT_EQ(log[0].text,
            std::string("check found device is invalid, id = ") + kDefaultSam + ", dir=sdt\n");
  EXPECT_EQ(foreign::Calls("AllocLogger"), foreign::Calls("FreeLogger"));
}

// check runs beside readCard on another thread: UpdateLastSuccessTime, addInfo and getInfo of
// this host are then called from both threads at once (this host guards its map).
TEST_F(ForeignHostTest, HealthCheckRunsBesideReadsOnAnotherThread) {
  ASSERT_NO_FATAL_FAILURE(Load());
  ASSERT_TRUE(device_->initialize());
  std::atomic<int> goodReads{0};
  std::thread reads([&] {
    for (int i = 0; i < 10; ++i) {
      std::vector<std::string> out;
      if (reader_->readCard(out, HW_CARD_2ND_ID, false, 0)) ++goodReads;
    }
  });
  int goodChecks = 0;
  for (int i = 0; i < 10; ++i) goodChecks += device_->check() == 0 ? 1 : 0;
  reads.join();
  EXPECT_EQ(goodReads.load(), 10);
  EXPECT_EQ(goodChecks, 10);
  EXPECT_EQ(foreign::Calls("UpdateLastSuccessTime"), 20);
  device_->terminate();
}

// terminate from another thread while a read runs: 20 rounds, none may crash (and, built with
// ThreadSanitizer, none may race). The read waits for its vendor calls meanwhile (every call
// takes 20 ms), so the termination comes in the middle of it.
TEST_F(ForeignHostTest, TerminateDuringAReadOnAnotherThreadNeverCrashes) {
  WriteScenario("[card]\nsample=default\n[timing]\nlatency-ms=20\n");
  ASSERT_NO_FATAL_FAILURE(Load());
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(device_->initialize());
    std::atomic<bool> reading{false};
    std::thread read([&] {
      std::vector<std::string> out;
      reading = true;
      const bool good = reader_->readCard(out, HW_CARD_2ND_ID, false, 0);
      // A read that ended well has its whole record.
      if (good) {
        EXPECT_EQ(out.size(), 13u);
      }
    });
    while (!reading) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(10 + 7 * (round % 6)));
    device_->terminate();
    read.join();
    EXPECT_EQ(device_->port, 0);
    EXPECT_FALSE(CHardwareMgr::Instance()->isUsbUsed(1001));
  }
}

}  // namespace
