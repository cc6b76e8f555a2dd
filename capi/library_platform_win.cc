/*
 * Finds the library's folder from the module that holds one of its own functions, so the host
 * program's path does not come into it.
 */
#include <windows.h>

#include <string>

#include "capi/library_platform.h"

namespace cardlink {

std::string LibraryFolder() {
  HMODULE self = nullptr;
  // The reference count stays as it was, so no FreeLibrary is owed for this handle.
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&LibraryFolder), &self)) {
    return std::string();
  }
  char path[MAX_PATH * 4] = {0};
  const DWORD length = GetModuleFileNameA(self, path, sizeof path);
  // A path that does not fit comes back cut, with the buffer's size as its length.
  if (length == 0 || length >= sizeof path) return std::string();
  const std::string full(path, length);
  const size_t slash = full.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

std::string LibraryFileName() { return CARDLINK_LIBRARY_FILE; }

// Thread descriptions (SetThreadDescription) are missing on the older systems the DLLs run on.
void NameThisThread(const char*) {}

}  // namespace cardlink
