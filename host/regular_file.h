// Opening a file that configuration names (a profile, a catalogue, a scenario or card file)
// for reading.
//
// OpenRegularFile opens only a regular file of at most `maxBytes` bytes. Anything else (a link
// to /dev/zero, a FIFO, a device, a directory) and any larger file is refused before a byte is
// read, so that no reader of such a file can block or read for ever: the caller treats it as a
// missing file. The open itself does not wait for a FIFO's writer. On failure it returns null
// and sets `reason`: empty when the file does not exist, else why it was refused.
//
// Header-only, so that the host and the simulated reader share it without linking each other.
#ifndef CARDLINK_HOST_REGULAR_FILE_H_
#define CARDLINK_HOST_REGULAR_FILE_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace host_files {

// The largest configuration file read: far beyond any real profile or catalogue.
constexpr std::uint64_t kMaxConfigFileBytes = 1024 * 1024;

inline std::FILE* OpenRegularFile(const std::string& path, std::uint64_t maxBytes,
                                  std::string* reason) {
  reason->clear();
#if defined(_WIN32)
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    // A folder cannot be opened at all here; it is refused as what it is.
    const int error = errno;
    struct _stat64 found;
    if (_stat64(path.c_str(), &found) == 0 && (found.st_mode & _S_IFMT) != _S_IFREG) {
      *reason = "not a regular file";
    } else if (error != ENOENT) {
      *reason = std::strerror(error);
    }
    return nullptr;
  }
  struct _stat64 info;
  const bool stated = _fstat64(_fileno(file), &info) == 0;
  const bool regular = stated && (info.st_mode & _S_IFMT) == _S_IFREG;
#else
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) *reason = std::strerror(errno);
    return nullptr;
  }
  struct stat info;
  const bool stated = fstat(fd, &info) == 0;
  const bool regular = stated && S_ISREG(info.st_mode);
  std::FILE* file = nullptr;
  if (regular && static_cast<std::uint64_t>(info.st_size) <= maxBytes) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file = fdopen(fd, "rb");
  }
  if (file == nullptr) ::close(fd);
#endif
  if (!regular) {
    *reason = stated ? "not a regular file" : std::strerror(errno);
  } else if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
    *reason = "larger than " + std::to_string(maxBytes) + " bytes";
  } else if (file == nullptr) {
    *reason = std::strerror(errno);
  } else {
    return file;
  }
#if defined(_WIN32)
  if (file != nullptr) std::fclose(file);
#endif
  return nullptr;
}

// Reads the whole of such a file into *text. False when it cannot be read: *reason is empty
// when the file does not exist, else why it was refused or could not be read.
inline bool ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::string* text,
                            std::string* reason) {
  text->clear();
  std::FILE* file = OpenRegularFile(path, maxBytes, reason);
  if (file == nullptr) return false;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) *reason = "read error";
  return !failed;
}

}  // namespace host_files

#endif  // CARDLINK_HOST_REGULAR_FILE_H_
