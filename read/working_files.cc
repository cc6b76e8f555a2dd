// The working-folder lock on top of the platform's file lock (working_files_posix.cc,
// working_files_win.cc).
#include "read/working_files.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sdt_read {

namespace {

// The current folder is the process's, so one gate serves every reader of the process. It is
// a flag under a condition variable rather than a std::timed_mutex, whose timed lock
// ThreadSanitizer does not see (it then takes every release for a fault).
class ProcessGate {
 public:
  bool EnterBefore(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!left_.wait_until(lock, deadline, [this] { return !busy_; })) return false;
    busy_ = true;
    return true;
  }

  void Leave() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      busy_ = false;
    }
    left_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable left_;
  bool busy_ = false;
};

// It goes with the module, after its last reader.
ProcessGate& FolderGate() {
  static ProcessGate gate;
  return gate;
}

constexpr auto kPollInterval = std::chrono::milliseconds(5);

}  // namespace

WorkingFolderLock::~WorkingFolderLock() { Release(); }

WorkingFolderLock::Outcome WorkingFolderLock::Acquire(int waitMs) {
  if (held()) return Outcome::kAcquired;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0);
  if (!FolderGate().EnterBefore(deadline)) return Outcome::kHeldElsewhere;
  const Outcome outcome = LockFiles(deadline);
  if (outcome != Outcome::kAcquired) FolderGate().Leave();
  return outcome;
}

WorkingFolderLock::Outcome WorkingFolderLock::LockFiles(
    std::chrono::steady_clock::time_point deadline) {
  namespace platform = working_files_platform;
  std::intptr_t file = platform::OpenLockFile(kLockFileName);
  if (file == kNoFile) return Outcome::kUnusable;
  const std::intptr_t folder = platform::OpenWorkingFolder();
  bool folderLocked = folder == kNoFile;
  // Another process holds them: poll, since neither platform offers a file lock with a
  // timeout.
  for (;;) {
    if (!folderLocked) folderLocked = platform::TryLockFile(folder);
    if (folderLocked && platform::TryLockFile(file)) {
      if (platform::IsNamedBy(file, kLockFileName)) {
        lockFile_ = file;
        folder_ = folder;
        return Outcome::kAcquired;
      }
      // The file was removed or replaced since it was opened: readers that open the name now
      // get another file, so this lock keeps none of them out. Lock the one named now.
      platform::UnlockAndClose(file);
      file = platform::OpenLockFile(kLockFileName);
      if (file == kNoFile) break;
      if (std::chrono::steady_clock::now() < deadline) continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  // Out of time, another read holding the lock; or the name no longer opens as a lock file.
  const Outcome outcome = file == kNoFile ? Outcome::kUnusable : Outcome::kHeldElsewhere;
  if (file != kNoFile) platform::UnlockAndClose(file);
  if (folder != kNoFile) platform::UnlockAndClose(folder);
  return outcome;
}

void WorkingFolderLock::Release() {
  if (!held()) return;
  working_files_platform::UnlockAndClose(lockFile_);
  lockFile_ = kNoFile;
  if (folder_ != kNoFile) working_files_platform::UnlockAndClose(folder_);
  folder_ = kNoFile;
  FolderGate().Leave();
}

}  // namespace sdt_read
