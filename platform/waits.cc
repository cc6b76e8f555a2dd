#include "platform/waits.h"

#include <atomic>

#include "platform/import_patch.h"

#if !defined(_WIN32)
#include <dlfcn.h>

#if defined(CARDHOST_BUILDING)
// The host library's copy: the process's stop, under a name the dynamic linker finds.
extern "C" __attribute__((visibility("default"))) std::atomic<bool> cardlink_platform_waits_ended;
std::atomic<bool> cardlink_platform_waits_ended{false};
#endif
#endif

namespace platform {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "EndWaits must be async-signal-safe");
std::atomic<bool> g_moduleRouted{false};

#if defined(_WIN32)
std::atomic<bool> g_waitsEnded{false};
std::atomic<bool>& ProcessStop() { return g_waitsEnded; }
#else
// Every library or program that links the platform layer has a copy of it (the module's is
// hidden in it). They share one stop: the host library's, found through the dynamic linker
// when this copy is loaded; a copy that finds none (a program without the host library) keeps
// its own. Resolved before main or at the library's
// load, never in a signal handler.
std::atomic<bool> g_ownStop{false};  // for a process without the host library
std::atomic<bool>* g_processStop = nullptr;

__attribute__((constructor)) void ResolveProcessStop() {
  void* found = dlsym(RTLD_DEFAULT, "cardlink_platform_waits_ended");
  g_processStop = found != nullptr ? static_cast<std::atomic<bool>*>(found) : &g_ownStop;
}

std::atomic<bool>& ProcessStop() {
  std::atomic<bool>* stop = g_processStop;
  return stop != nullptr ? *stop : g_ownStop;
}
#endif

}  // namespace

void EndWaits() { ProcessStop().store(true); }
void ResumeWaits() { ProcessStop().store(false); }
bool WaitsEnded() { return ProcessStop().load(); }

#if defined(_WIN32)
void CARDLINK_STDCALL WaitUnlessEnded(DWORD milliseconds) {
  // In slices up to a deadline, so that a wait ends soon after EndWaits, which comes from
  // another thread (the C runtime runs signal handlers on a thread of their own). The slices
  // are SleepEx's: this program's own import of Sleep may be the one routed here.
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  if (milliseconds == 0) {
    SleepEx(0, FALSE);
    return;
  }
  while (!WaitsEnded()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    const ULONGLONG left = deadline - now;
    SleepEx(static_cast<DWORD>(left < 20 ? left : 20), FALSE);
  }
}

bool RouteModuleWaits(HMODULE module) {
  if (module == nullptr) return false;
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  FARPROC sleep = kernel32 != nullptr ? GetProcAddress(kernel32, "Sleep") : nullptr;
  const bool routed =
      PatchImport(module, "kernel32.dll", "Sleep", reinterpret_cast<const void*>(sleep),
                  reinterpret_cast<const void*>(&WaitUnlessEnded));
  if (routed) g_moduleRouted.store(true);
  return routed;
}

bool ModuleWaitsFollowEndWaits() { return g_moduleRouted.load(); }
#else
void WaitUnlessEnded(DWORD milliseconds) { Sleep(milliseconds); }
bool RouteModuleWaits(HMODULE) { return true; }
bool ModuleWaitsFollowEndWaits() { return true; }
#endif

}  // namespace platform
