// The working-folder lock when someone removes or replaces "zp.lock": the lock counts only
// while the name holds the locked file, and a removal while it is held lets nobody else in.
#include "read/working_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

#if defined(_WIN32)
#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using sdt_read::WorkingFolderLock;

// Each case runs in a working folder of its own.
class WorkingFolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(scratch_.path());
  }
  void TearDown() override { fs::current_path(previous_); }

  testsupport::ScratchDir scratch_;
  fs::path previous_;
};

#if !defined(_WIN32)
// Whether the file named "zp.lock" is locked by someone: its exclusive lock is not to be had.
bool NamedLockFileIsHeld() {
  const int fd = open("zp.lock", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

// A process of its own that, once told to go, tries to get the working folder within
// `waitMs`. Forked before this process takes the lock, so that it does not inherit the
// process-wide gate as taken.
class OtherProcess {
 public:
  explicit OtherProcess(int waitMs) {
    if (pipe(go_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(go_[1]);
      char byte;
      if (read(go_[0], &byte, 1) != 1) _exit(2);
      WorkingFolderLock lock;
      switch (lock.Acquire(waitMs)) {
        case WorkingFolderLock::Outcome::kAcquired:
          _exit(0);
        case WorkingFolderLock::Outcome::kHeldElsewhere:
          _exit(1);
        case WorkingFolderLock::Outcome::kUnusable:
          _exit(3);
      }
      _exit(4);
    }
    close(go_[0]);
  }
  // What it got: 0 the working folder, 1 held by another read, 3 a lock file it could not
  // use; -1 when it did not run.
  int Tries() {
    if (pid_ <= 0) return -1;
    const char byte = 1;
    const bool told = write(go_[1], &byte, 1) == 1;
    close(go_[1]);
    int status = 0;
    waitpid(pid_, &status, 0);
    return told && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// A reader waits for a lock file that another process holds; meanwhile the file is removed and
// a new one is put under the name. When the old one is free the reader must not settle for it:
// it locks the file named "zp.lock" now.
TEST_F(WorkingFolderLockTest, ALockFileReplacedWhileWaitingIsLockedByItsNewName) {
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "a new file under the name" : "the name removed");
    const int old = open("zp.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(old, 0);
    ASSERT_EQ(flock(old, LOCK_EX), 0);
    auto waiting = std::async(std::launch::async, [] {
      WorkingFolderLock lock;
      const bool acquired = lock.Acquire(3000) == WorkingFolderLock::Outcome::kAcquired;
      return acquired && NamedLockFileIsHeld();
    });
    // Long enough for the reader to have opened the old file.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(unlink("zp.lock"), 0);
    if (replaced) {
      const int fresh = open("zp.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fresh, 0);
      close(fresh);
    }
    close(old);
    EXPECT_TRUE(waiting.get());
  }
}

// Removing "zp.lock" while a read holds the folder lets no other process in: it waits for the
// holder, and gets the folder once the holder is done.
TEST_F(WorkingFolderLockTest, ALockFileRemovedWhileHeldLetsNoOtherProcessIn) {
  OtherProcess whileHeld(300);
  WorkingFolderLock lock;
  ASSERT_EQ(lock.Acquire(1000), WorkingFolderLock::Outcome::kAcquired);
  ASSERT_EQ(unlink("zp.lock"), 0);
  EXPECT_EQ(whileHeld.Tries(), 1);  // held by another read, not a lock file it cannot use
  lock.Release();
  OtherProcess afterwards(300);
  EXPECT_EQ(afterwards.Tries(), 0);
}
#else
// On Windows the lock file cannot be removed or renamed while a reader has it open.
TEST_F(WorkingFolderLockTest, AHeldLockFileCannotBeRemovedOrRenamed) {
  WorkingFolderLock lock;
  ASSERT_EQ(lock.Acquire(1000), WorkingFolderLock::Outcome::kAcquired);
  EXPECT_FALSE(DeleteFileA("zp.lock"));
  EXPECT_FALSE(MoveFileExA("zp.lock", "zp.lock.old", 0));
  EXPECT_TRUE(fs::is_regular_file("zp.lock"));
  lock.Release();
  EXPECT_TRUE(DeleteFileA("zp.lock"));
}
#endif

}  // namespace
