// The working files of a card read, and the lock under which one read at a time uses them.
//
// A read writes the photo message to "zp.wlt", has the decoder write "zp.bmp" beside it, moves
// that to "photo.bmp" and files it under img\. The names are fixed and lie in the process's
// current folder, which the readers of one process and other processes may share, so a read
// holds WorkingFolderLock from the writing of "zp.wlt" until its photo has been filed. The lock
// is an exclusive lock on the file "zp.lock" in the working folder (flock on POSIX, LockFileEx
// on Windows; the file is created when missing and left in place, since removing it would let
// two reads lock two different files), taken after a process-wide mutex so that the readers of
// one process queue without polling. Both are waited for at most the time given; a read that
// does not get them goes on without the working files. The lock file is never opened through
// a symbolic link, and never when it is not a regular file.
//
// The working files are made afresh for every read: RemoveWorkingFile takes away whatever lies
// under a name (a symbolic link itself, never its target) and CreateWorkingFile creates the
// file exclusively, so that nothing planted under the name is written through. Names are
// relative to the current folder; backslashes separate folders on every platform.
#ifndef CARDLINK_READ_WORKING_FILES_H_
#define CARDLINK_READ_WORKING_FILES_H_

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

  // Takes the lock, waiting at most `waitMs`; true at once when it is already held. False when
  // it was not had in time or the lock file cannot be opened.
  bool Acquire(int waitMs);
  void Release();
  bool held() const { return lockFile_ != kNoFile; }

 private:
  static constexpr std::intptr_t kNoFile = -1;
  std::intptr_t lockFile_ = kNoFile;  // descriptor or handle of the locked file
};

// Removes what lies under `name`, if anything: a file, or a symbolic link (not its target).
// True when the name is free afterwards; false when something stays (a folder, say).
bool RemoveWorkingFile(const char* name);

// Creates `name`, which must not exist in any form, and writes `length` bytes to it. False
// unless the file was created and every byte reached it; a file left half written is removed.
bool CreateWorkingFile(const char* name, const unsigned char* data, std::size_t length);

// Whether `name` is itself a regular file: not a link, folder, device or pipe.
bool IsRegularWorkingFile(const char* name);

// The platform's part (working_files_posix.cc, working_files_win.cc), for working_files.cc.
namespace working_files_platform {
// Opens (creating it when missing) the lock file `name`; -1 when it cannot be opened or is not
// a regular file.
std::intptr_t OpenLockFile(const char* name);
// Takes the exclusive lock of an open lock file without waiting; false when another holds it.
bool TryLockFile(std::intptr_t file);
// Gives the lock up and closes the file.
void UnlockAndClose(std::intptr_t file);
}  // namespace working_files_platform

}  // namespace sdt_read

#endif  // CARDLINK_READ_WORKING_FILES_H_
