// A file's identity on POSIX: lstat, so that a link is never taken for the file it names; a
// kept file is a descriptor opened without following a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/slashes.h"
#include "read/photo_digest.h"

namespace sdt_read {
namespace photo_digest_platform {

std::string LocalPath(const char* name) { return platform_paths::WithSlashes(name); }

namespace {

FileIdentity IdentityOfStatus(const struct stat& info) {
  FileIdentity identity;
  if (!S_ISREG(info.st_mode)) return identity;
  identity.known = true;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.index = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.writeTime = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000ull +
                       static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
  return identity;
}

}  // namespace

const bool kKeepsFiles = true;

FileIdentity IdentityOf(const char* name) {
  struct stat info;
  if (lstat(platform_paths::SlashedName(name).c_str(), &info) != 0) return FileIdentity();
  return IdentityOfStatus(info);
}

OpenFile::~OpenFile() {
  if (open()) close(static_cast<int>(handle_));
}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    if (open()) close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

FileIdentity OpenFile::Identity() const {
  struct stat info;
  if (fstat(static_cast<int>(handle_), &info) != 0) return FileIdentity();
  return IdentityOfStatus(info);
}

long OpenFile::ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length) const {
  ssize_t n;
  do {
    n = pread(static_cast<int>(handle_), buffer, length, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

OpenFile Keep(const char* name, FileIdentity* identity) {
  // O_NONBLOCK: a pipe planted under the name must not stop the open.
  const int fd = open(platform_paths::SlashedName(name).c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OpenFile();
  OpenFile file(fd);
  *identity = file.Identity();
  if (!identity->known) return OpenFile();
  return file;
}

}  // namespace photo_digest_platform
}  // namespace sdt_read
