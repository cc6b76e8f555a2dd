// pnxMoveFile with MoveFileExA: a rename, or a copy and delete across volumes.
//
// Nothing is written through a link: the rename replaces the entry under the target, and
// across volumes the copy goes into a new file made exclusively beside the target (never
// through a reparse point), which is then renamed into place. A folder under the target or
// the partial name refuses the move. New folders take the access list of the folder they are
// made in.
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

// A file itself: not a folder, a link or a device.
bool IsPlainFile(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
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

// Copies `source` into the new file `partial`; the partial file is gone on failure.
bool CopyInto(const std::string& source, const std::string& partial) {
  HANDLE in = CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  // CREATE_NEW: fails on anything under the name; a link there is not followed.
  HANDLE out = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    CloseHandle(in);
    return false;
  }
  bool copied = true;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr)) {
      copied = false;
      break;
    }
    if (got == 0) break;
    DWORD written = 0;
    if (!WriteFile(out, buffer, got, &written, nullptr) || written != got) {
      copied = false;
      break;
    }
  }
  // The copy reaches the disk before the source goes.
  copied = FlushFileBuffers(out) != 0 && copied;
  copied = CloseHandle(out) != 0 && copied;
  CloseHandle(in);
  if (!copied) DeleteFileA(partial.c_str());
  return copied;
}

// The move across volumes: a new partial file beside the target, renamed into place.
bool CopyAcross(const std::string& source, const std::string& target) {
  const std::string partial = target + ".moving";
  // Whatever an earlier move left or someone planted under the partial name goes (a link
  // itself); a folder there refuses the move.
  if (!DeleteFileA(partial.c_str()) && Exists(partial)) return false;
  if (!CopyInto(source, partial)) return false;
  if (!MoveFileExA(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(partial.c_str());
    return false;
  }
  DeleteFileA(source.c_str());
  return true;
}

}  // namespace

int pnxMoveFile(const std::string& from, const std::string& to, bool replace) {
  if (from.empty() || to.empty()) return 0;
  std::string source = WindowsPath(from);
  std::string target = WindowsPath(to);
  // Only a file moves, never a link to one.
  if (!IsPlainFile(source)) return 0;
  if (Exists(target)) {
    if (!replace || IsDirectory(target)) return 0;
    if (Canonical(source) == Canonical(target)) return 1;
  }
  size_t slash = target.find_last_of('\\');
  if (slash != std::string::npos && slash > 0 && !CreateFolders(target.substr(0, slash))) {
    return 0;
  }
  if (MoveFileExA(source.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
    return 1;
  if (GetLastError() != ERROR_NOT_SAME_DEVICE) return 0;
  return CopyAcross(source, target) ? 1 : 0;
}
