// The working-folder lock on top of the platform's file lock (working_files_posix.cc,
// working_files_win.cc).
#include "read/working_files.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace sdt_read {

namespace {

// The current folder is the process's, so one mutex serves every reader of the process. It
// goes with the module, after its last reader.
std::timed_mutex& ProcessMutex() {
  static std::timed_mutex mutex;
  return mutex;
}

constexpr auto kPollInterval = std::chrono::milliseconds(5);

}  // namespace

WorkingFolderLock::~WorkingFolderLock() { Release(); }

bool WorkingFolderLock::Acquire(int waitMs) {
  if (held()) return true;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0);
  if (!ProcessMutex().try_lock_until(deadline)) return false;
  const std::intptr_t file = working_files_platform::OpenLockFile(kLockFileName);
  if (file != kNoFile) {
    // Another process holds it: poll, since neither platform offers a file lock with a timeout.
    for (;;) {
      if (working_files_platform::TryLockFile(file)) {
        lockFile_ = file;
        return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(kPollInterval);
    }
    working_files_platform::UnlockAndClose(file);
  }
  ProcessMutex().unlock();
  return false;
}

void WorkingFolderLock::Release() {
  if (!held()) return;
  working_files_platform::UnlockAndClose(lockFile_);
  lockFile_ = kNoFile;
  ProcessMutex().unlock();
}

}  // namespace sdt_read
