// Concurrent card reads on one reader: the device lock makes them run one after the other, each
// read's vendor calls unbroken, and listeners run while the lock is held. Two readers of one
// process share the working folder: each files only its own holder's photo. The host's queries
// that take no lock (the health check, the head-file name) may run beside a read.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/host_settings.h"
#include "host/utility.h"
#include "platform/waits.h"
#include "platform/windows_api.h"
#include "read/read_events.h"
#include "sim/photo.h"
#include "sim/sim.h"
#include "tests/support/read_fixture.h"

namespace {

using sdtsim::Simulator;

class ReadCardConcurrencyTest : public readtest::ReadFixture {};

TEST_F(ReadCardConcurrencyTest, EightReadsRunOneAfterTheOther) {
  constexpr int kThreads = 8;
  ASSERT_TRUE(Initialize());
  ClearAll();
  // Each vendor call takes a while, so that unserialised reads would interleave.
  Simulator::Instance().SetLatency(std::chrono::microseconds(2000));

  std::atomic<int> inListener{0};
  std::atomic<int> mostInListener{0};
  std::atomic<int> lockFreeInListener{0};
  std::atomic<int> listened{0};
  const int id =
      CEventManager::Instance()->addListener(kEventSecondRead, [&](int, std::intptr_t, void*) {
        const int now = ++inListener;
        int most = mostInListener.load();
        while (now > most && !mostInListener.compare_exchange_weak(most, now)) {
        }
        if (readtest::DeviceLockFreeForOthers(*reader)) ++lockFreeInListener;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --inListener;
        ++listened;
      });

  std::vector<std::vector<std::string>> outs(kThreads);
  std::vector<int> results(kThreads, -1);
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      results[i] = reader->readCard(outs[i], HW_CARD_2ND_ID, false, 0) ? 1 : 0;
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  CEventManager::Instance()->removeListener(id);

  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[i], 1) << i;
    ASSERT_EQ(outs[i].size(), 13u) << i;
    EXPECT_EQ(outs[i][4], "110105199003071239") << i;
  }
  EXPECT_EQ(listened.load(), kThreads);
  EXPECT_EQ(mostInListener.load(), 1);
  EXPECT_EQ(lockFreeInListener.load(), 0);

  // The journal is eight unbroken find-to-decode sequences.
  const std::vector<std::string> oneRead = {"SDT_StartFindIDCard", "SDT_SelectIDCard",
                                            "SDT_ReadBaseMsg", "SDT_ReadNewAppMsg", "GetBmp"};
  const auto journal = Simulator::Instance().Journal();
  ASSERT_EQ(journal.size(), oneRead.size() * kThreads);
  for (size_t i = 0; i < journal.size(); ++i) {
    EXPECT_EQ(journal[i].entry, oneRead[i % oneRead.size()]) << "call " << i;
  }
  EXPECT_TRUE(readtest::DeviceLockFreeForOthers(*reader));
}

std::string FileContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Two readers, on USB 1001 and 1002 with cards whose photos differ, read at once in the one
// working folder of the process, round after round, every vendor call slow enough for their
// photo files to meet: each read files the photo decoded from its own card, under its own
// holder's number, or fails clearly.
TEST_F(ReadCardConcurrencyTest, TwoReadersInOneWorkingFolderFileOnlyTheirOwnPhotos) {
  ASSERT_TRUE(Initialize());
  sdtsim::Card cards[2];
  ASSERT_TRUE(sdtsim::SampleCard("default", &cards[0]));
  ASSERT_TRUE(sdtsim::SampleCard("long-term", &cards[1]));
  const std::string ids[2] = {"110105199003071239", "110102195209180310"};
  Simulator::Instance().AttachReader(1002, "05.01-20261222-0000001-0000000002");
  Simulator::Instance().PlaceCard(1002, cards[1]);
  testsupport::StandinDeviceDir secondDir("sdt-second", true, true);
  testsupport::ScratchDir secondConfig;
  HostSettings::SetDevConfigFile(
      secondDir.name(),
      secondConfig.Write("device.ini", "[port]\nfix=1002\n[common]\ntry-find-card-delay=0\n"));
  TestableReader second;
  second.setDeviceDir(secondDir.name());
  ASSERT_TRUE(second.initialize_impl());
  ASSERT_EQ(second.port, 1002);
  CCardReader_SDT* readers[2] = {reader.get(), &second};
  std::string expected[2];
  for (int i = 0; i < 2; ++i) {
    const std::vector<std::uint8_t> bitmap = sdtsim::PortraitOfPhotoMessage(cards[i].photo);
    expected[i].assign(bitmap.begin(), bitmap.end());
  }
  ASSERT_NE(expected[0], expected[1]);
  Simulator::Instance().SetLatency(std::chrono::microseconds(3000));

  constexpr int kRounds = 30;
  int filed = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::filesystem::remove_all("img");
    std::vector<std::string> outs[2];
    bool results[2] = {false, false};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
      threads.emplace_back([&, i] {
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        results[i] = readers[i]->readCard(outs[i], HW_CARD_2ND_ID, false, 0);
      });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", reader " + std::to_string(i));
      const std::string photo = FileContent("img/P" + ids[i] + ".bmp");
      if (results[i]) {
        ASSERT_EQ(outs[i].size(), 13u);
        EXPECT_EQ(outs[i][4], ids[i]);
        EXPECT_EQ(readers[i]->getHeadFileName(), "img\\P" + ids[i] + ".bmp");
        EXPECT_TRUE(photo == expected[i]) << "another holder's photo";
        ++filed;
      } else {
        // Failing clearly: the working folder could not be had in time; nothing filed.
        EXPECT_EQ(readers[i]->getHeadFileName(), "");
        EXPECT_EQ(photo, "");
      }
    }
  }
  EXPECT_EQ(filed, 2 * kRounds);
  second.terminate_impl();
}

#if !defined(_WIN32)
// A read holds the working folder, and someone removes "zp.lock" (a clean-up of leftover
// files) just before a read in another process comes to the folder. The other read must wait
// for the holder, not create a new lock file and take the folder beside it: round after round,
// each read files the photo decoded from its own card. The holder's decoder call removes the
// lock file, lets the other process go and gives it time to get in, before the decoder reads
// the photo message: a second read in the folder would have replaced that message by then.
TEST_F(ReadCardConcurrencyTest, ALockFileRemovedWhileHeldLetsNoReadOfAnotherProcessIn) {
  ASSERT_TRUE(Initialize());
  sdtsim::Card cards[2];
  ASSERT_TRUE(sdtsim::SampleCard("default", &cards[0]));
  ASSERT_TRUE(sdtsim::SampleCard("long-term", &cards[1]));
  const std::string photos[2] = {"img/P110105199003071239.bmp", "img/P110102195209180310.bmp"};
  std::string expected[2];
  for (int i = 0; i < 2; ++i) {
    const std::vector<std::uint8_t> bitmap = sdtsim::PortraitOfPhotoMessage(cards[i].photo);
    expected[i].assign(bitmap.begin(), bitmap.end());
  }
  constexpr int kRounds = 12;
  int own = 0;
  int misfiled = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove_all("img");
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // The other process, forked before this one takes the folder: its own reader, simulator
    // and card, the same working folder. Its exit code is 0 when it filed its holder's photo
    // and named it, 1 when it failed and named none, 2 otherwise.
    const pid_t other = fork();
    if (other == 0) {
      close(go[1]);
      char byte;
      if (read(go[0], &byte, 1) != 1) _exit(3);
      Simulator::Instance().PlaceCard(1001, cards[1]);
      std::vector<std::string> out;
      const bool result = reader->readCard(out, HW_CARD_2ND_ID, false, 0);
      const std::string headFile = reader->getHeadFileName();
      if (result) _exit(headFile == "img\\P110102195209180310.bmp" ? 0 : 2);
      _exit(headFile.empty() ? 1 : 2);
    }
    ASSERT_GT(other, 0);
    close(go[0]);
    Simulator::Instance().ScriptAction("GetBmp", [&go] {
      unlink("zp.lock");
      const char byte = 1;
      if (write(go[1], &byte, 1) != 1) ADD_FAILURE() << "the other process was not told";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    std::vector<std::string> out;
    const bool result = reader->readCard(out, HW_CARD_2ND_ID, false, 0);
    close(go[1]);
    int status = 0;
    waitpid(other, &status, 0);
    const int otherCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    EXPECT_TRUE(result);
    EXPECT_EQ(otherCode, 0);
    for (int i = 0; i < 2; ++i) {
      const std::string photo = FileContent(photos[i]);
      if (photo == expected[i]) ++own;
      if (!photo.empty() && photo != expected[i]) ++misfiled;
    }
  }
  EXPECT_EQ(misfiled, 0);
  EXPECT_EQ(own, 2 * kRounds);
}
#endif

// Reads that close and open the port again (OPEN_WHEN_EACH_READ=1) while another thread keeps
// checking the device's health and asking for the head-file name: under ThreadSanitizer no
// race on the port number or on the name, and the name is only ever a whole one. A check may
// fail while a read has the port closed: that is the design's, not a fault.
TEST_F(ReadCardConcurrencyTest, ReopeningReadsBesideHealthChecks) {
  constexpr int kReads = 40;
  ASSERT_TRUE(Initialize());
  std::filesystem::create_directories("config");
  { std::ofstream("config/hardware.ini") << "[COMMON]\nOPEN_WHEN_EACH_READ=1\n"; }
  ClearAll();

  std::atomic<bool> reading{true};
  std::atomic<int> checks{0};
  std::atomic<int> tornNames{0};
  // Checks are bounded so that the simulator's journal, which keeps only its latest calls,
  // still holds every open of the reads when they are counted below.
  constexpr int kMaxChecks = 2000;
  std::thread checker([&] {
    while (reading && checks < kMaxChecks) {
      reader->check();
      const std::string name = reader->getHeadFileName();
      if (!name.empty() && name != "img\\P110105199003071239.bmp") ++tornNames;
      ++checks;
    }
  });
  int read = 0;
  for (int i = 0; i < kReads; ++i) {
    std::vector<std::string> out;
    if (reader->readCard(out, HW_CARD_2ND_ID, false, 0)) ++read;
  }
  reading = false;
  checker.join();

  EXPECT_EQ(read, kReads);
  EXPECT_GT(checks.load(), 0);
  EXPECT_EQ(tornNames.load(), 0);
  EXPECT_EQ(reader->port, 1001);
  const auto journal = Simulator::Instance().Journal();
  EXPECT_EQ(kReads, std::count_if(journal.begin(), journal.end(), [](const sdtsim::Call& call) {
              return call.entry == "SDT_OpenPort";
            }));
}

// Whether the reader is down: no library, no entry, no port.
::testing::AssertionResult Down(TestableReader& reader) {
  if (reader.port != 0) return ::testing::AssertionFailure() << "port " << reader.port;
  return testsupport::ReachesNoVendor(reader);
}

// The host terminates the device on its thread while a read runs on another, at a different
// moment of the read in each round (during the find, the read of the messages, the decode,
// the filing, the listeners): the termination waits for the read, which ends whole, and only
// then closes the port and frees the libraries. Undone, the read jumps into a freed library.
TEST_F(ReadCardConcurrencyTest, TerminateDuringAReadWaitsForTheRead) {
  constexpr int kRounds = 20;
  ASSERT_TRUE(Initialize());
  Simulator::Instance().SetLatency(std::chrono::microseconds(1500));
  std::atomic<bool> readEnded{false};
  const int id = CEventManager::Instance()->addListener(
      kEventSecondRead,
      [](int, std::intptr_t, void*) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
  int whole = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round > 0) {
      ASSERT_TRUE(reader->initialize_impl());
    }
    ASSERT_EQ(reader->port, 1001);
    std::atomic<bool> started{false};
    Simulator::Instance().ScriptAction("SDT_StartFindIDCard", [&] { started = true; });
    readEnded = false;
    std::filesystem::remove_all("img");
    std::vector<std::string> out;
    bool result = false;
    std::thread read([&] {
      result = reader->readCard(out, HW_CARD_2ND_ID, false, 0);
      readEnded = true;
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::microseconds(600 * round));
    reader->terminate();
    const bool endedFirst = readEnded.load();
    read.join();
    EXPECT_TRUE(endedFirst) << "the termination returned before the read ended";
    EXPECT_TRUE(result);
    if (result && out.size() == 13 && out[4] == "110105199003071239" &&
        std::filesystem::exists("img/P110105199003071239.bmp")) {
      ++whole;
    }
    EXPECT_TRUE(Down(*reader));
    EXPECT_FALSE(reader->isInitialized());
    EXPECT_FALSE(CHardwareMgr::Instance()->isUsbUsed(1001));
  }
  CEventManager::Instance()->removeListener(id);
  EXPECT_EQ(whole, kRounds);
}

// A termination that cannot wait for the read leaves everything to it: from the read's own
// listener it returns at once, from another thread after its wait; either way the reader
// stays up with its port, claim and libraries, the read ends as any other, and a later
// termination takes the reader down.
TEST_F(ReadCardConcurrencyTest, ATerminationThatCannotWaitLeavesTheReaderUp) {
  ASSERT_TRUE(Initialize());
  reader->setInitialized(true);
  auto up = [this] {
    return reader->port == 1001 && reader->isInitialized() &&
           CHardwareMgr::Instance()->isUsbUsed(1001) && testsupport::ReachesVendor(*reader);
  };
  std::atomic<bool> inListener{false};
  std::atomic<bool> release{false};
  std::chrono::steady_clock::duration ownTermination{};
  bool upInListener = false;
  const int id =
      CEventManager::Instance()->addListener(kEventSecondRead, [&](int, std::intptr_t, void*) {
        const auto before = std::chrono::steady_clock::now();
        reader->terminate();
        ownTermination = std::chrono::steady_clock::now() - before;
        upInListener = up();
        inListener = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
  std::vector<std::string> out;
  bool result = false;
  std::thread read([&] { result = reader->readCard(out, HW_CARD_2ND_ID, false, 0); });
  while (!inListener) std::this_thread::yield();
  EXPECT_LT(ownTermination, std::chrono::milliseconds(500));
  EXPECT_TRUE(upInListener);

  const auto before = std::chrono::steady_clock::now();
  reader->terminate();
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, std::chrono::milliseconds(sdt_plugin::kOwnWaitMs));
  EXPECT_LT(waited, std::chrono::milliseconds(sdt_plugin::kOwnWaitMs + 2000));
  EXPECT_TRUE(up());
  // An initialisation does not bind over the read either.
  EXPECT_FALSE(reader->initialize_impl());
  EXPECT_TRUE(up());

  release = true;
  read.join();
  CEventManager::Instance()->removeListener(id);
  EXPECT_TRUE(result);
  ASSERT_EQ(out.size(), 13u);
  EXPECT_EQ(out[4], "110105199003071239");
  EXPECT_EQ(reader->getHeadFileName(), "img\\P110105199003071239.bmp");
  reader->terminate();
  EXPECT_TRUE(Down(*reader));
  EXPECT_FALSE(reader->isInitialized());
}

// A host that is stopping ends the process's waits: a read in a long find loop (1000 tries,
// 2 s before each) then returns within moments, with every one of its find tries still made
// and its lock held until it returns; only the waits between them are gone.
TEST_F(ReadCardConcurrencyTest, EndedWaitsShortenAFindLoopButNotItsSteps) {
#if defined(_WIN32)
  // The module's code is linked into this program: its waits are this program's import.
  ASSERT_TRUE(platform::RouteModuleWaits(GetModuleHandleA(nullptr)));
#endif
  ASSERT_TRUE(Initialize("try-find-card-count=1000\ntry-find-card-delay=2000"));
  Simulator::Instance().RemoveCard(1001);
  ClearAll();
  std::vector<std::string> out;
  std::atomic<bool> done{false};
  bool result = true;
  const auto start = std::chrono::steady_clock::now();
  std::thread read([&] {
    result = reader->readCard(out, HW_CARD_2ND_ID, false, 0);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done.load());
  EXPECT_FALSE(readtest::DeviceLockFreeForOthers(*reader));
  platform::EndWaits();
  const auto stopped = std::chrono::steady_clock::now();
  read.join();
  const auto ended = std::chrono::steady_clock::now();
  platform::ResumeWaits();
  EXPECT_LT(ended - stopped, std::chrono::seconds(1));
  EXPECT_LT(ended - start, std::chrono::milliseconds(2500));
  EXPECT_FALSE(result);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(testsupport::LastResultIs(*reader, 128));
  const auto journal = Simulator::Instance().Journal();
  EXPECT_EQ(
      std::count_if(journal.begin(), journal.end(),
                    [](const sdtsim::Call& call) { return call.entry == "SDT_StartFindIDCard"; }),
      1000);
  EXPECT_TRUE(readtest::DeviceLockFreeForOthers(*reader));
  // Waits are whole again afterwards.
  const auto before = std::chrono::steady_clock::now();
  Sleep(100);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(80));
}

}  // namespace
