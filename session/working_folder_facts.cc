// What the tool can see of the current folder after a read: the module's names, whether the
// folders may be written, the free space and the process's file size limit.
#include <filesystem>
#include <system_error>

#include "session/working_folder.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace cardlink {

namespace {

namespace fs = std::filesystem;

// Whether this user may write in the folder, or open the file for reading. On Windows the
// access lists decide, which the tool does not evaluate: taken as allowed.
bool Allowed(const fs::path& path, bool folder) {
#if defined(_WIN32)
  (void)path;
  (void)folder;
  return true;
#else
  return access(path.c_str(), folder ? (W_OK | X_OK) : R_OK) == 0;
#endif
}

FolderEntry Look(const fs::path& path) {
  FolderEntry entry;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  switch (status.type()) {
    case fs::file_type::not_found:
    case fs::file_type::none:
      entry.kind = EntryKind::kMissing;
      return entry;
    case fs::file_type::regular:
      entry.kind = EntryKind::kFile;
      break;
    case fs::file_type::directory:
      entry.kind = EntryKind::kFolder;
      break;
    case fs::file_type::symlink:
      entry.kind = EntryKind::kLink;
      break;
    default:
      entry.kind = EntryKind::kOther;
      break;
  }
  entry.writable = Allowed(path, entry.kind == EntryKind::kFolder);
  return entry;
}

std::uint64_t FreeBytes(const fs::path& folder) {
  std::error_code error;
  const fs::space_info space = fs::space(folder, error);
  return error ? UINT64_MAX : static_cast<std::uint64_t>(space.available);
}

std::uint64_t FileSizeLimit() {
#if defined(_WIN32)
  return UINT64_MAX;
#else
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return static_cast<std::uint64_t>(limit.rlim_cur);
#endif
}

}  // namespace

WorkingFolderFacts LookAtWorkingFolder(const std::string& number) {
  WorkingFolderFacts facts;
  std::error_code error;
  const fs::path folder = fs::current_path(error);
  facts.folder = folder.generic_string();
  facts.self = Look(folder);
  facts.lockFile = Look(folder / "zp.lock");
  facts.photoMessage = Look(folder / "zp.wlt");
  facts.decodedBitmap = Look(folder / "zp.bmp");
  facts.photo = Look(folder / "photo.bmp");
  // img/ may be a link to another disk: it is looked at as the folder it leads to.
  facts.img = Look(folder / "img");
  if (facts.img.kind == EntryKind::kLink && fs::is_directory(folder / "img", error)) {
    facts.img.kind = EntryKind::kFolder;
    facts.img.writable = Allowed(folder / "img", true);
  }
  if (!number.empty()) {
    facts.filedPhotoName = "img/P" + number + ".bmp";
    facts.filedPhoto = Look(folder / facts.filedPhotoName);
  }
  facts.freeBytes = FreeBytes(folder);
  facts.imgFreeBytes =
      facts.img.kind == EntryKind::kFolder ? FreeBytes(folder / "img") : facts.freeBytes;
  facts.fileSizeLimit = FileSizeLimit();
  return facts;
}

}  // namespace cardlink
