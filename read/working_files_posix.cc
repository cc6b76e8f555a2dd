// The working files and the lock file on POSIX: flock, and open without following links.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "read/working_files.h"

namespace sdt_read {

namespace {

// The module's names use backslashes, as on Windows.
std::string PosixName(const char* name) {
  std::string path = name;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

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

bool TryLockFile(std::intptr_t file) {
  int result;
  do {
    result = flock(static_cast<int>(file), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

void UnlockAndClose(std::intptr_t file) {
  flock(static_cast<int>(file), LOCK_UN);
  close(static_cast<int>(file));
}

}  // namespace working_files_platform

bool RemoveWorkingFile(const char* name) {
  const std::string path = PosixName(name);
  // unlink takes a symbolic link itself away, never what it points at.
  if (unlink(path.c_str()) == 0) return true;
  return errno == ENOENT;
}

bool CreateWorkingFile(const char* name, const unsigned char* data, std::size_t length) {
  const std::string path = PosixName(name);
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

}  // namespace sdt_read
