// The working files of a card read, and the lock under which one read at a time uses them.
//
// A read writes the photo message to "zp.wlt", has the decoder write "zp.bmp" beside it, moves
// that to "photo.bmp" and files it under img\. The names are fixed and lie in the process's
// current folder, which the readers of one process and other processes may share, so a read
// holds WorkingFolderLock from the writing of "zp.wlt" until its photo has been filed. The lock
// is an exclusive lock on the file "zp.lock" in the working folder (flock on POSIX, LockFileEx
// on Windows; the file is created when missing and left in place), taken after a process-wide
// mutex so that the readers of one process queue without polling. Both are waited for at most
// the time given; a read that does not get them goes on without the working files. A lock file
// that cannot be opened (a folder that cannot be written, something other than a plain file
// under its name) is told apart from a lock that another read holds. The lock file is never
// opened through a symbolic link, and never when it is not a regular file.
//
// Someone may remove "zp.lock" (a clean-up of "leftover" files) while reads wait for it or
// hold it; the next read would then create a new file and lock that, beside the holder of the
// old one. So the lock counts only while the name still holds the locked file: a read that
// locked a file that is no longer "zp.lock" (same device and inode, same volume and file
// index) locks the file the name holds now, within the same wait. And a removal while the lock
// is held must let nobody in: on POSIX a read also holds a flock on the working folder itself,
// which cannot be removed or replaced while it is the reads' current folder; on Windows the
// lock file is opened without delete sharing, so that nobody can remove or rename it while a
// reader has it open.
//
// The working files are made afresh for every read: RemoveWorkingFile takes away whatever lies
// under a name (a symbolic link itself, never its target) and CreateWorkingFile creates the
// file exclusively, readable by its owner only, so that nothing planted under the name is
// written through. Names are relative to the current folder; backslashes separate folders on
// every platform.
#ifndef CARDLINK_READ_WORKING_FILES_H_
#define CARDLINK_READ_WORKING_FILES_H_

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace sdt_read {

constexpr char kLockFileName[] = "zp.lock";
// Longer than any read keeps the working files (a write, a decode, two moves), short enough
// that a host thread waiting on a stuck read gets its answer.
constexpr int kWorkingFolderWaitMs = 3000;

class WorkingFolderLock {
 public:
  WorkingFolderLock() = default;
  ~WorkingFolderLock();  // releases
  WorkingFolderLock(const WorkingFolderLock&) = delete;
  WorkingFolderLock& operator=(const WorkingFolderLock&) = delete;

  enum class Outcome {
    kAcquired,       // held now (also when it already was)
    kHeldElsewhere,  // another read kept it for the whole wait
    kUnusable,       // the lock file cannot be opened
  };
  // Takes the lock, waiting at most `waitMs`.
  Outcome Acquire(int waitMs);
  void Release();
  bool held() const { return lockFile_ != kNoFile; }

 private:
  static constexpr std::intptr_t kNoFile = -1;
  // Locks the lock file, and on POSIX the folder, before `deadline`.
  Outcome LockFiles(std::chrono::steady_clock::time_point deadline);

  std::intptr_t lockFile_ = kNoFile;  // descriptor or handle of the locked file
  std::intptr_t folder_ = kNoFile;    // descriptor of the locked folder (POSIX), or none
};

// Removes what lies under `name`, if anything: a file, or a symbolic link (not its target).
// True when the name is free afterwards; false when something stays (a folder, say).
bool RemoveWorkingFile(const char* name);

// Creates `name`, which must not exist in any form, and writes `length` bytes to it. False
// unless the file was created and every byte reached it; a file left half written is removed.
bool CreateWorkingFile(const char* name, const unsigned char* data, std::size_t length);

// Whether `name` is itself a regular file: not a link, folder, device or pipe.
bool IsRegularWorkingFile(const char* name);

// Takes away what lies under `name` unless it is a regular file: a link itself (never its
// target), a pipe, a device. Nothing is done when nothing is there.
void RemoveUnlessRegular(const char* name);

// Makes the regular file `name` readable and writable by its owner only (POSIX; on Windows a
// file takes the access list of its folder). A file system that keeps no modes (FAT, exFAT,
// some network shares) refuses the mode with EPERM, ENOTSUP, EROFS or ENOSYS: a file of the
// process's own user there is kept as it is, with the refusal's errno in `refusal`.
enum class OwnerOnly {
  kKept,         // the mode is 0600
  kModeNotKept,  // a file of ours on a file system that keeps no modes
  kRefused,      // not a regular file, not ours, or the mode refused for another reason
};
OwnerOnly KeepToOwner(const char* name, int* refusal);
// The same for a regular file open already (POSIX: its descriptor), so that it is not opened
// again.
OwnerOnly KeepOpenFileToOwner(std::intptr_t file, int* refusal);

// The platform's part (working_files_posix.cc, working_files_win.cc), for working_files.cc.
namespace working_files_platform {
// Opens (creating it when missing) the lock file `name`; -1 when it cannot be opened or is not
// a regular file.
std::intptr_t OpenLockFile(const char* name);
// Opens the working folder itself for its lock (POSIX); -1 where the lock file alone serves
// (Windows) or the folder cannot be opened.
std::intptr_t OpenWorkingFolder();
// Takes the exclusive lock of an open lock file or folder without waiting; false when another
// holds it.
bool TryLockFile(std::intptr_t file);
// Whether `name` itself still names the open file `file`: not removed, replaced or a link.
bool IsNamedBy(std::intptr_t file, const char* name);
// Gives the lock up and closes the file.
void UnlockAndClose(std::intptr_t file);
}  // namespace working_files_platform

}  // namespace sdt_read

#endif  // CARDLINK_READ_WORKING_FILES_H_
