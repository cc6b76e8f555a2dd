// Concurrent card reads on one reader: the device lock makes them run one after the other, each
// read's vendor calls unbroken, and listeners run while the lock is held.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/utility.h"
#include "read/read_events.h"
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

}  // namespace
