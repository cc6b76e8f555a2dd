// pnxMoveFile with MoveFileExA: a rename, or a copy and delete across volumes.
#include <string>

#include "host/utility.h"
#include "platform/windows_api.h"

namespace {

// A path with every slash a backslash, as the Windows file functions prefer.
std::string WindowsPath(const std::string& path) {
  std::string windows = path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

bool IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The full path in upper case, to tell whether two names are one file.
std::string Canonical(const std::string& path) {
  char full[MAX_PATH * 4];
  DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return path;
  std::string canonical(full, length);
  CharUpperBuffA(&canonical[0], static_cast<DWORD>(canonical.size()));
  return canonical;
}

// Creates every missing folder of `folder`.
bool CreateFolders(const std::string& folder) {
  if (folder.empty() || IsDirectory(folder)) return true;
  size_t slash = folder.find_last_of('\\');
  if (slash != std::string::npos && slash > 0 && folder[slash - 1] != ':' &&
      !CreateFolders(folder.substr(0, slash))) {
    return false;
  }
  return CreateDirectoryA(folder.c_str(), nullptr) != 0 || IsDirectory(folder);
}

}  // namespace

int pnxMoveFile(const std::string& from, const std::string& to, bool replace) {
  if (from.empty() || to.empty()) return 0;
  std::string source = WindowsPath(from);
  std::string target = WindowsPath(to);
  if (!Exists(source) || IsDirectory(source)) return 0;
  if (Exists(target)) {
    if (!replace || IsDirectory(target)) return 0;
    if (Canonical(source) == Canonical(target)) return 1;
  }
  size_t slash = target.find_last_of('\\');
  if (slash != std::string::npos && slash > 0 && !CreateFolders(target.substr(0, slash))) {
    return 0;
  }
  DWORD flags = MOVEFILE_COPY_ALLOWED | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  return MoveFileExA(source.c_str(), target.c_str(), flags) != 0 ? 1 : 0;
}
