#include "platform/waits.h"

#include <atomic>

namespace platform {
namespace {

// Read by every Sleep and written from signal handlers: a lock-free flag.
std::atomic<bool> g_waitsEnded{false};
static_assert(std::atomic<bool>::is_always_lock_free, "EndWaits must be async-signal-safe");

}  // namespace

void EndWaits() { g_waitsEnded.store(true); }
void ResumeWaits() { g_waitsEnded.store(false); }
bool WaitsEnded() { return g_waitsEnded.load(); }

bool ModuleWaitsFollowEndWaits() {
#if defined(_WIN32)
  return false;
#else
  return true;
#endif
}

}  // namespace platform
