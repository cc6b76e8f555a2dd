// The working files and the lock on POSIX: flock on the lock file and on the working folder,
// and files opened without following links.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/slashes.h"
#include "read/working_files.h"

namespace sdt_read {

namespace {

// The module's names use backslashes, as on Windows.
using PosixName = platform_paths::SlashedName;

// Working files hold a holder's photo: readable by the owner only.
constexpr mode_t kWorkingFileMode = 0600;
// The lock file holds nothing; everyone who shares the folder must be able to open it.
constexpr mode_t kLockFileMode = 0644;

}  // namespace

namespace working_files_platform {

std::intptr_t OpenLockFile(const char* name) {
  // O_NONBLOCK: a pipe planted under the name must not stop the open.
  const int fd = open(PosixName(name).c_str(),
                      O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kLockFileMode);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

std::intptr_t OpenWorkingFolder() {
  // A folder that its user may enter and write but not list cannot be opened: the lock file
  // then serves alone, as it did before the folder was locked.
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? -1 : fd;
}

bool TryLockFile(std::intptr_t file) {
  int result;
  do {
    result = flock(static_cast<int>(file), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool IsNamedBy(std::intptr_t file, const char* name) {
  struct stat open;
  struct stat named;
  return fstat(static_cast<int>(file), &open) == 0 && lstat(PosixName(name).c_str(), &named) == 0 &&
         S_ISREG(named.st_mode) && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void UnlockAndClose(std::intptr_t file) {
  flock(static_cast<int>(file), LOCK_UN);
  close(static_cast<int>(file));
}

}  // namespace working_files_platform

bool RemoveWorkingFile(const char* name) {
  const PosixName path(name);
  // unlink takes a symbolic link itself away, never what it points at.
  if (unlink(path.c_str()) == 0) return true;
  return errno == ENOENT;
}

bool CreateWorkingFile(const char* name, const unsigned char* data, std::size_t length) {
  const PosixName path(name);
  // O_EXCL: fails on anything under the name, a dangling link included.
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kWorkingFileMode);
  if (fd < 0) return false;
  bool written = true;
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = write(fd, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  const bool closed = close(fd) == 0;
  if (written && closed) return true;
  unlink(path.c_str());
  return false;
}

bool IsRegularWorkingFile(const char* name) {
  struct stat info;
  return lstat(PosixName(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void RemoveUnlessRegular(const char* name) {
  struct stat info;
  if (lstat(PosixName(name).c_str(), &info) != 0 || S_ISREG(info.st_mode)) return;
  RemoveWorkingFile(name);
}

OwnerOnly KeepOpenFileToOwner(std::intptr_t file, int* refusal) {
  const int fd = static_cast<int>(file);
  // The mode is set first; the file's state is asked only when that is refused.
  if (fchmod(fd, kWorkingFileMode) == 0) return OwnerOnly::kKept;
  const int error = errno;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return OwnerOnly::kRefused;
  if ((info.st_mode & 07777) == kWorkingFileMode) return OwnerOnly::kKept;
  if ((error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EROFS ||
       error == ENOSYS) &&
      info.st_uid == geteuid()) {
    // A refusal of the file system, not of the file's owner: the file is ours (another's
    // refuses with EPERM too, and that one is not taken).
    if (refusal != nullptr) *refusal = error;
    return OwnerOnly::kModeNotKept;
  }
  return OwnerOnly::kRefused;
}

OwnerOnly KeepToOwner(const char* name, int* refusal) {
  // Opened without following a link and without waiting for a pipe's writer; the mode is set
  // on what was opened, so nothing put under the name meanwhile is changed instead.
  const int fd = open(PosixName(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OwnerOnly::kRefused;
  struct stat info;
  const OwnerOnly outcome = fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
                                ? KeepOpenFileToOwner(fd, refusal)
                                : OwnerOnly::kRefused;
  close(fd);
  return outcome;
}

}  // namespace sdt_read
