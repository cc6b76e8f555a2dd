// A file's identity on Windows: the handle's volume and file index, opened without following
// reparse points, so that a link is never taken for the file it names.
#include "platform/windows_api.h"
#include "read/photo_digest.h"

namespace sdt_read {
namespace photo_digest_platform {

std::string LocalPath(const char* name) { return name; }

FileIdentity IdentityOf(const char* name) {
  FileIdentity identity;
  HANDLE file = CreateFileA(name, FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return identity;
  BY_HANDLE_FILE_INFORMATION info;
  const bool plain =
      GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
      (info.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
  CloseHandle(file);
  if (!plain) return identity;
  identity.known = true;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  identity.writeTime = (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                       info.ftLastWriteTime.dwLowDateTime;
  return identity;
}

// A file kept open would stop the host's move unless opened to share its deletion, and is
// then no longer readable once the move took its name: a digest hashes the bytes instead.
const bool kKeepsFiles = false;

OpenFile::~OpenFile() {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  handle_ = other.handle_;
  other.handle_ = kNone;
  return *this;
}

FileIdentity OpenFile::Identity() const { return FileIdentity(); }

long OpenFile::ReadAt(std::uint64_t, unsigned char*, std::size_t) const { return -1; }

OpenFile Keep(const char*, FileIdentity*) { return OpenFile(); }

}  // namespace photo_digest_platform
}  // namespace sdt_read
