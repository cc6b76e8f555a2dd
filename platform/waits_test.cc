// The stop of the process's waits: Sleep waits its time, and after EndWaits returns at once,
// also when it was already waiting on another thread; ResumeWaits makes waits whole again. On
// Windows this program's own import of Sleep is routed first, as a host routes a module's.
#include "platform/waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/windows_api.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long Sleep(ms) took; a whole wait takes at least nearly `ms` (Windows' tick counts in
// steps of a few milliseconds).
milliseconds TimeOf(DWORD ms) {
  const auto start = Clock::now();
  Sleep(ms);
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

TEST(WaitsTest, EndWaitsCutsWaitsUnderWayAndToCome) {
#if defined(_WIN32)
  EXPECT_FALSE(platform::ModuleWaitsFollowEndWaits());
  ASSERT_TRUE(platform::RouteModuleWaits(GetModuleHandleA(nullptr)));
#endif
  ASSERT_TRUE(platform::ModuleWaitsFollowEndWaits());
  EXPECT_FALSE(platform::WaitsEnded());
  EXPECT_GE(TimeOf(120), milliseconds(100));

  // A wait of 10 s under way on another thread ends within moments of the stop.
  Clock::time_point ended;
  std::thread sleeper([&] {
    Sleep(10000);
    ended = Clock::now();
  });
  std::this_thread::sleep_for(milliseconds(100));
  const auto stopped = Clock::now();
  platform::EndWaits();
  sleeper.join();
  EXPECT_LT(ended - stopped, milliseconds(200));
  EXPECT_TRUE(platform::WaitsEnded());
  EXPECT_LT(TimeOf(10000), milliseconds(50));

  platform::ResumeWaits();
  EXPECT_FALSE(platform::WaitsEnded());
  EXPECT_GE(TimeOf(120), milliseconds(100));
}

}  // namespace
