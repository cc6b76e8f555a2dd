// A file's identity on POSIX: lstat, so that a link is never taken for the file it names.
#include <sys/stat.h>

#include <string>

#include "platform/slashes.h"
#include "read/photo_digest.h"

namespace sdt_read {
namespace photo_digest_platform {

std::string LocalPath(const char* name) { return platform_paths::WithSlashes(name); }

FileIdentity IdentityOf(const char* name) {
  FileIdentity identity;
  struct stat info;
  if (lstat(LocalPath(name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return identity;
  identity.known = true;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.index = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.writeTime = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000ull +
                       static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
  return identity;
}

}  // namespace photo_digest_platform
}  // namespace sdt_read
