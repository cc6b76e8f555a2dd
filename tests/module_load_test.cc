// Loading and unloading the built module: the registrar creates one reader and registers it
// with the device manager at load; at unload it removes the reader from the manager first,
// then terminates it if it is still initialised, then deletes it. This executable does not
// link the module; it loads the module file like the host does, with LoadLibraryA.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/card_presence.h"
#include "host/hardware.h"
#include "host/host_settings.h"
#include "platform/waits.h"
#include "platform/windows_api.h"
#include "sim/sim.h"
#include "tests/support/test_support.h"

namespace {

struct Registration {
  std::string what;
  IHardware* hardware;
  bool initialisedAtTheTime;
  HW_READER_TYPE typeAtTheTime;  // a virtual call: the reader still exists
};

class ModuleLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    sdtsim::Simulator::Instance().Reset();
    HostSettings::SetMessageBoxHandler([](const MessageBoxCall&) { return 7; });
    CHardwareMgr::Instance()->setObserver([this](const char* what, IHardware* hardware) {
      seen_.push_back(
          Registration{what, hardware, hardware->isInitialized(), hardware->getHardwareType()});
    });
    module_ = LoadLibraryA(CARDLINK_SDT_MODULE);
    ASSERT_NE(module_, nullptr) << "cannot load " << CARDLINK_SDT_MODULE;
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
    CHardwareMgr::Instance()->setObserver(nullptr);
    HostSettings::ResetAll();
  }

  // Unloads the module; the registrar's work is done when FreeLibrary returns.
  void Unload() {
    ASSERT_TRUE(FreeLibrary(module_));
    module_ = nullptr;
  }

  std::vector<Registration> seen_;
  HMODULE module_ = nullptr;
};

TEST_F(ModuleLoad, RegistersOneReaderWithItsCardReaderInterface) {
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].what, "add");
  IHardware* reader = seen_[0].hardware;
  EXPECT_EQ(CHardwareMgr::Instance()->hardwareList(), std::vector<IHardware*>{reader});
  EXPECT_FALSE(seen_[0].initialisedAtTheTime);

  EXPECT_EQ(reader->getHardwareType(), HW_READER_2ND_ID_CARD);
  IFunction* function = reader->getInterface("ItfCardReaderUID");
  ASSERT_NE(function, nullptr);
  ItfCardReader2nd* card = dynamic_cast<ItfCardReader2nd*>(function);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(dynamic_cast<ItfCardReaderUID*>(function), card);
  EXPECT_EQ(card->getHeadFileName(), "");
  // The card-reader part and the device part are one object.
  EXPECT_EQ(dynamic_cast<IHardware*>(function), reader);
  std::list<IFunction*> all;
  EXPECT_EQ(reader->getInterface("ItfCardReader2nd", all), 1);
  // The quick look at the card is an interface of its own, found by its name only.
  IFunction* presence = reader->getInterface("ItfCardPresence");
  ASSERT_NE(presence, nullptr);
  EXPECT_NE(presence, function);
  EXPECT_NE(dynamic_cast<ItfCardPresence*>(presence), nullptr);
  EXPECT_EQ(dynamic_cast<ItfCardReaderUID*>(presence), nullptr);
}

TEST_F(ModuleLoad, UnloadRemovesAnUninitialisedReaderBeforeDeletingIt) {
  ASSERT_EQ(seen_.size(), 1u);
  IHardware* reader = seen_[0].hardware;
  Unload();
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[1].what, "remove");
  EXPECT_EQ(seen_[1].hardware, reader);
  EXPECT_EQ(seen_[1].typeAtTheTime, HW_READER_2ND_ID_CARD);
  EXPECT_FALSE(seen_[1].initialisedAtTheTime);
  EXPECT_TRUE(CHardwareMgr::Instance()->hardwareList().empty());
}

TEST_F(ModuleLoad, UnloadRemovesAnInitialisedReaderBeforeTerminatingIt) {
  ASSERT_EQ(seen_.size(), 1u);
  IHardware* reader = seen_[0].hardware;
  reader->setInitialized(true);
  Unload();
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[1].what, "remove");
  EXPECT_EQ(seen_[1].hardware, reader);
  // Still initialised when the manager was told: termination comes after the removal.
  EXPECT_TRUE(seen_[1].initialisedAtTheTime);
  EXPECT_EQ(seen_[1].typeAtTheTime, HW_READER_2ND_ID_CARD);
  EXPECT_TRUE(CHardwareMgr::Instance()->hardwareList().empty());
}

// The registrar terminates an initialised reader itself, while the reader is whole: its
// card-reader interface is still in its function list when the port is closed, which it no
// longer is once the destructor has begun.
TEST_F(ModuleLoad, UnloadTerminatesAnInitialisedReaderBeforeItsDestruction) {
  ASSERT_EQ(seen_.size(), 1u);
  IHardware* reader = seen_[0].hardware;
  reader->setDeviceDir("sdt");
  ASSERT_TRUE(reader->initialize());
  ASSERT_EQ(reader->port, 1001);
  sdtsim::Simulator& sim = sdtsim::Simulator::Instance();
  sim.ClearJournal();
  bool closedWhileWhole = false;
  sim.ScriptAction("SDT_ClosePort",
                   [&] { closedWhileWhole = reader->getInterface("ItfCardReaderUID") != nullptr; });
  Unload();
  const std::vector<sdtsim::Call> journal = sim.Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0], (sdtsim::Call{"SDT_ClosePort", 1001, {}}));
  EXPECT_TRUE(closedWhileWhole);
  EXPECT_FALSE(CHardwareMgr::Instance()->isUsbUsed(1001));
}

// The host unloads the module while a read runs on another thread: the registrar waits for the
// read, which ends whole, before it closes the port, frees the libraries and deletes the
// reader. (The thread has read once before: a thread's first read sets up the host library's
// thread-local record, which needs the loader's lock that the unload holds, and could not end
// before the wait runs out; on Windows every read may need it.)
TEST_F(ModuleLoad, UnloadDuringAReadWaitsForTheRead) {
#if defined(_WIN32)
  // Windows unloads a DLL under the loader lock, and a read there takes it (the stand-ins and
  // the runtime do): the read cannot end within the registrar's wait, which then leaves the
  // reader to it, and the read dies as the DLL goes. A host ends its reads before it unloads.
  GTEST_SKIP() << "a read needs the loader lock that FreeLibrary holds";
#endif
  ASSERT_EQ(seen_.size(), 1u);
  IHardware* reader = seen_[0].hardware;
  reader->setDeviceDir("sdt");
  ASSERT_TRUE(reader->initialize());
  auto* card = dynamic_cast<ItfCardReader2nd*>(reader->getInterface("ItfCardReaderUID"));
  ASSERT_NE(card, nullptr);
  // The read's working files go to a folder of its own.
  testsupport::ScratchDir working;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(working.path());
  sdtsim::Simulator& sim = sdtsim::Simulator::Instance();
  sim.SetLatency(std::chrono::microseconds(3000));
  sim.ClearJournal();
  std::atomic<bool> secondStarted{false};
  bool first = false;
  bool result = false;
  std::vector<std::string> out;
  std::thread read([&] {
    std::vector<std::string> before;
    first = card->readCard(before, HW_CARD_2ND_ID, false, 0);
    sim.ScriptAction("SDT_StartFindIDCard", [&] { secondStarted = true; });
    result = card->readCard(out, HW_CARD_2ND_ID, false, 0);
  });
  while (!secondStarted) std::this_thread::yield();
  Unload();
  read.join();
  std::filesystem::current_path(previous);
  sim.SetLatency(std::chrono::microseconds(0));
  EXPECT_TRUE(first);
  EXPECT_TRUE(result);
  ASSERT_EQ(out.size(), 13u);
  EXPECT_EQ(out[4], "110105199003071239");
  const std::vector<sdtsim::Call> journal = sim.Journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back(), (sdtsim::Call{"SDT_ClosePort", 1001, {}}));
  EXPECT_TRUE(CHardwareMgr::Instance()->hardwareList().empty());
}

// A host may make the loaded module's waits follow its stop (on Windows by routing the
// module's import of Sleep): a read in a find loop of 1000 tries, 2 s before each, then ends
// within moments of EndWaits, every try still made.
TEST_F(ModuleLoad, HostCanEndTheModulesWaits) {
  ASSERT_EQ(seen_.size(), 1u);
  IHardware* reader = seen_[0].hardware;
  ASSERT_TRUE(platform::RouteModuleWaits(module_));
  testsupport::ScratchDir config;
  HostSettings::SetDevConfigFile(
      "sdt",
      config.Write("device.ini", "[common]\ntry-find-card-count=1000\ntry-find-card-delay=2000\n"));
  reader->setDeviceDir("sdt");
  ASSERT_TRUE(reader->initialize());
  sdtsim::Simulator& sim = sdtsim::Simulator::Instance();
  sim.RemoveCard(1001);
  sim.ClearJournal();
  auto* card = dynamic_cast<ItfCardReader2nd*>(reader->getInterface("ItfCardReaderUID"));
  ASSERT_NE(card, nullptr);
  bool result = true;
  std::thread read([&] {
    std::vector<std::string> out;
    result = card->readCard(out, HW_CARD_2ND_ID, false, 0);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto stopped = std::chrono::steady_clock::now();
  platform::EndWaits();
  read.join();
  const auto took = std::chrono::steady_clock::now() - stopped;
  platform::ResumeWaits();
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_FALSE(result);
  size_t finds = 0;
  for (const sdtsim::Call& call : sim.Journal()) finds += call.entry == "SDT_StartFindIDCard";
  EXPECT_EQ(finds, 1000u);
  reader->terminate();
}

}  // namespace
