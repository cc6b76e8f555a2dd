// The module under load, as the host holds it: loaded with dlopen (this executable does not
// link it) and driven only through the host's interfaces. Many card reads from several threads
// with a health check running beside them, many initialise / terminate cycles, and the module
// loaded, used and unloaded many times. Afterwards nothing may be left behind: no descriptor,
// no thread, no mapped vendor library or module, and (in the AddressSanitizer build) no leak.
//
// The counts can be lowered with CARDLINK_STRESS_SCALE (a divisor, default 1; under
// ThreadSanitizer the default is 5).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/hardware.h"
#include "host/host_settings.h"
#include "host/utility.h"
#include "sim/sim.h"
#include "tests/support/test_support.h"

namespace {

int Scaled(int count) {
#if defined(__SANITIZE_THREAD__)
  int divisor = 5;
#else
  int divisor = 1;
#endif
  if (const char* scale = std::getenv("CARDLINK_STRESS_SCALE")) divisor = std::atoi(scale);
  if (divisor < 1) divisor = 1;
  return count / divisor > 0 ? count / divisor : 1;
}

int EntriesIn(const char* folder) {
  int count = 0;
  for (auto it = std::filesystem::directory_iterator(folder);
       it != std::filesystem::directory_iterator(); ++it) {
    ++count;
  }
  return count;
}

// What the process holds that a plug-in could leave behind.
struct Holdings {
  int descriptors;
  int threads;
  bool operator==(const Holdings& other) const {
    return descriptors == other.descriptors && threads == other.threads;
  }
};
Holdings Now() {
  return Holdings{testsupport::OpenDescriptorCount(), EntriesIn("/proc/self/task")};
}
std::ostream& operator<<(std::ostream& os, const Holdings& h) {
  return os << h.descriptors << " descriptors, " << h.threads << " threads";
}

void ExpectNoVendorLibraryOrModuleMapped() {
  EXPECT_FALSE(testsupport::LibraryMapped("sdtapi.dll"));
  EXPECT_FALSE(testsupport::LibraryMapped("WltRS.dll"));
  EXPECT_FALSE(testsupport::LibraryMapped("cardlink_SDT"));
}

class ModuleStress : public ::testing::Test {
 protected:
  void SetUp() override {
    sdtsim::Simulator::Instance().Reset();
    HostSettings::ResetAll();
    CHardwareMgr::Instance()->clearUsedPorts();
    char current[4096];
    previousDir_ = getcwd(current, sizeof current) ? current : "";
    ASSERT_EQ(0, chdir(scratch_.path().c_str()));
    // No waits of the module's own: the reads are as fast as the stand-ins.
    std::string config = scratch_.Write(
        "sdt.ini", "[common]\ntry-find-card-delay=0\nread-delay=0\ntry-find-card-count=1\n");
    HostSettings::SetDevConfigFile("sdt", config);
    HostSettings::SetMessageBoxHandler([this](const MessageBoxCall& call) {
      std::lock_guard<std::mutex> lock(mutex_);
      boxes_.push_back(call.text);
      return 7;
    });
    sdtsim::Holder holder;
    ASSERT_TRUE(sdtsim::SampleHolder("default", &holder));
    idNumber_ = holder.idNumber;
    // ThreadSanitizer starts a helper thread of its own with the process's first thread; one
    // thread started and joined here puts it into the baseline.
    std::thread([] {}).join();
    before_ = Now();
  }

  void TearDown() override {
    if (module_ != nullptr) Unload();
    HostSettings::ResetAll();
    if (!previousDir_.empty()) (void)chdir(previousDir_.c_str());
  }

  // Loads the module and finds the reader it registered, as the host does.
  void Load() {
    module_ = dlopen(CARDLINK_SDT_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    std::vector<IHardware*> devices = CHardwareMgr::Instance()->hardwareList();
    ASSERT_EQ(devices.size(), 1u);
    device_ = devices[0];
    device_->setDeviceDir("sdt");
    card_ = dynamic_cast<ItfCardReader2nd*>(device_->getInterface("ItfCardReaderUID"));
    ASSERT_NE(card_, nullptr);
  }

  void Unload() {
    ASSERT_EQ(dlclose(module_), 0) << dlerror();
    module_ = nullptr;
    device_ = nullptr;
    card_ = nullptr;
    EXPECT_TRUE(CHardwareMgr::Instance()->hardwareList().empty());
  }

  // One read of the default card without the serial steps; true when the record is right.
  bool ReadOnce() {
    std::vector<std::string> out;
    return card_->readCard(out, HW_CARD_2ND_ID, true, 0) && out.size() == 13 && out[4] == idNumber_;
  }

  std::vector<std::string> boxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
  }

  void ExpectNothingLeftBehind() {
    EXPECT_EQ(before_, Now());
    ExpectNoVendorLibraryOrModuleMapped();
    EXPECT_TRUE(boxes().empty()) << testsupport::Utf8(boxes().front());
  }

  testsupport::ScratchDir scratch_;
  std::string previousDir_;
  std::string idNumber_;
  Holdings before_{};
  void* module_ = nullptr;
  IHardware* device_ = nullptr;
  ItfCardReader2nd* card_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> boxes_;
};

// Reads from eight threads run one after the other under the device lock; a health check
// that takes no lock runs beside them the whole time.
TEST_F(ModuleStress, CardReadsFromEightThreadsWithAHealthCheckBeside) {
  const int kThreads = 8;
  const int perThread = Scaled(10000) / kThreads;
  Load();
  ASSERT_TRUE(device_->initialize());

  std::atomic<int> good{0}, bad{0}, checks{0}, badChecks{0};
  std::atomic<bool> reading{true};
  std::thread checker([&] {
    while (reading) {
      if (device_->check() != 0) ++badChecks;
      if (device_->getDeviceUniqueID(false).empty()) ++badChecks;
      ++checks;
      // About as often as a host's health timer would at its busiest.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<std::thread> readers;
  auto started = std::chrono::steady_clock::now();
  for (int t = 0; t < kThreads; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < perThread; ++i) (ReadOnce() ? good : bad)++;
    });
  }
  for (std::thread& t : readers) t.join();
  reading = false;
  checker.join();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  EXPECT_EQ(good, kThreads * perThread);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(badChecks, 0);
  EXPECT_GT(checks, 0);
  EXPECT_EQ(device_->getInfo("error", "?"), "0");
  EXPECT_EQ(card_->getHeadFileName(), "img\\P" + idNumber_ + ".bmp");
  EXPECT_TRUE(std::filesystem::is_regular_file("img/P" + idNumber_ + ".bmp"));
  device_->terminate();
  device_->setInitialized(false);
  Unload();
  ExpectNothingLeftBehind();
  RecordProperty("reads", good.load());
  RecordProperty("checks", checks.load());
  std::printf("%d reads from %d threads and %d checks in %.1f s\n", good.load(), kThreads,
              checks.load(), seconds);
}

// A health check that keeps failing records its log line from the information map while the
// IC-number step of reads on another thread writes "checkout" into the same map.
TEST_F(ModuleStress, FailingHealthCheckBesideIcCardReads) {
  std::ofstream(scratch_.path() + "/sdt.ini", std::ios::app) << "openinif=1\n";
  sdtsim::VirtualSerialReader serial(sdtsim::kDefaultPort);
  ASSERT_TRUE(serial.Start());
  HostSettings::SetSerialDevice(sdtsim::kDefaultPort, serial.SlavePath());
  sdtsim::Simulator& sim = sdtsim::Simulator::Instance();
  sim.PlaceCard(sdtsim::kDefaultPort, sdtsim::MakeIcCard(1));
  Load();
  ASSERT_TRUE(device_->initialize());
  sim.ScriptResult("SDT_GetSAMIDToStr", 1, 1 << 20);  // the reader stops answering the check

  std::atomic<int> icEvents{0};
  int listener =
      CEventManager::Instance()->addListener(1003, [&](int, std::intptr_t, void*) { ++icEvents; });
  std::atomic<bool> reading{true};
  std::atomic<int> passedChecks{0};
  std::thread checker([&] {
    while (reading) {
      if (device_->check() == 0) ++passedChecks;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const int reads = 10;
  for (int i = 0; i < reads; ++i) {
    std::vector<std::string> out;
    EXPECT_FALSE(card_->readCard(out, HW_CARD_2ND_ID, false, 10));
  }
  reading = false;
  checker.join();
  CEventManager::Instance()->removeListener(listener);

  EXPECT_EQ(icEvents, reads);
  EXPECT_EQ(passedChecks, 0);
  EXPECT_EQ(device_->getInfo("error", "?"), "1");
  EXPECT_EQ(device_->getInfo("checkout", "?"), "0");
  device_->terminate();
  device_->setInitialized(false);
  Unload();
  serial.Stop();
  ExpectNoVendorLibraryOrModuleMapped();
}

TEST_F(ModuleStress, InitialiseAndTerminateCycles) {
  const int cycles = Scaled(1000);
  Load();
  int failed = 0, stillMapped = 0, unreadable = 0;
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < cycles; ++i) {
    if (!device_->initialize()) ++failed;
    // Every hundredth cycle also reads a card on the freshly bound libraries.
    if (i % 100 == 0 && !ReadOnce()) ++unreadable;
    device_->terminate();
    device_->setInitialized(false);
    if (testsupport::LibraryMapped("sdtapi.dll") || testsupport::LibraryMapped("WltRS.dll"))
      ++stillMapped;
    if (device_->port != 0) ++failed;
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(unreadable, 0);
  EXPECT_EQ(stillMapped, 0) << "vendor libraries mapped after terminate";
  EXPECT_FALSE(CHardwareMgr::Instance()->isUsbUsed(sdtsim::kDefaultPort));
  Unload();
  ExpectNothingLeftBehind();
  std::printf("%d initialise/terminate cycles in %.1f s\n", cycles, seconds);
}

// Each cycle loads the module, initialises the reader, reads a card and unloads the module
// with the reader still initialised (the registrar terminates it).
TEST_F(ModuleStress, ModuleLoadedUsedAndUnloaded) {
  const int cycles = Scaled(100);
  int unreadable = 0, stillMapped = 0;
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < cycles; ++i) {
    Load();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(device_->initialize());
    if (!ReadOnce()) ++unreadable;
    Unload();
    if (testsupport::LibraryMapped("cardlink_SDT") || testsupport::LibraryMapped("sdtapi.dll") ||
        testsupport::LibraryMapped("WltRS.dll"))
      ++stillMapped;
    EXPECT_FALSE(CHardwareMgr::Instance()->isUsbUsed(sdtsim::kDefaultPort));
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(unreadable, 0);
  EXPECT_EQ(stillMapped, 0) << "module or vendor library mapped after unload";
  ExpectNothingLeftBehind();
  std::printf("%d load/use/unload cycles in %.1f s\n", cycles, seconds);
}

}  // namespace
