// The working files and the lock file on Windows: LockFileEx, and files opened without
// following reparse points (symbolic links, junctions).
#include <string>

#include "platform/windows_api.h"
#include "read/working_files.h"

namespace sdt_read {

namespace {

HANDLE AsHandle(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }

bool IsPlainFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

namespace working_files_platform {

std::intptr_t OpenLockFile(const char* name) {
  // No delete sharing: while any reader has the file open, nobody can remove or rename it, so
  // the name always holds the file that the readers lock.
  HANDLE file =
      CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      !IsPlainFile(info.dwFileAttributes)) {
    CloseHandle(file);
    return -1;
  }
  return reinterpret_cast<std::intptr_t>(file);
}

// The lock file cannot be removed while it is open: it serves alone.
std::intptr_t OpenWorkingFolder() { return -1; }

bool TryLockFile(std::intptr_t file) {
  OVERLAPPED at = {};
  return LockFileEx(AsHandle(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &at) != 0;
}

bool IsNamedBy(std::intptr_t file, const char* name) {
  // Opened for its attributes only, sharing everything, so that it disturbs no reader.
  HANDLE named = CreateFileA(name, FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION open;
  BY_HANDLE_FILE_INFORMATION found;
  const bool same =
      GetFileInformationByHandle(AsHandle(file), &open) &&
      GetFileInformationByHandle(named, &found) && IsPlainFile(found.dwFileAttributes) &&
      open.dwVolumeSerialNumber == found.dwVolumeSerialNumber &&
      open.nFileIndexHigh == found.nFileIndexHigh && open.nFileIndexLow == found.nFileIndexLow;
  CloseHandle(named);
  return same;
}

void UnlockAndClose(std::intptr_t file) {
  OVERLAPPED at = {};
  UnlockFileEx(AsHandle(file), 0, 1, 0, &at);
  CloseHandle(AsHandle(file));
}

}  // namespace working_files_platform

bool RemoveWorkingFile(const char* name) {
  // DeleteFileA takes a symbolic link itself away, never what it points at.
  if (DeleteFileA(name)) return true;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool CreateWorkingFile(const char* name, const unsigned char* data, std::size_t length) {
  // CREATE_NEW: fails on anything under the name; a link there is not followed.
  HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = true;
  std::size_t done = 0;
  while (written && done < length) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(length - done > 65536 ? 65536 : length - done);
    written = WriteFile(file, data + done, chunk, &n, nullptr) != 0 && n > 0;
    done += n;
  }
  const bool closed = CloseHandle(file) != 0;
  if (written && closed) return true;
  DeleteFileA(name);
  return false;
}

bool IsRegularWorkingFile(const char* name) { return IsPlainFile(GetFileAttributesA(name)); }

void RemoveUnlessRegular(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES || IsPlainFile(attributes)) return;
  RemoveWorkingFile(name);
}

// A new file takes the access list of its folder: who may read the photos is the folder's.
OwnerOnly KeepToOwner(const char* name, int*) {
  return IsRegularWorkingFile(name) ? OwnerOnly::kKept : OwnerOnly::kRefused;
}

// Files are not kept open here (a photo digest hashes its file instead).
OwnerOnly KeepOpenFileToOwner(std::intptr_t, int*) { return OwnerOnly::kRefused; }

}  // namespace sdt_read
