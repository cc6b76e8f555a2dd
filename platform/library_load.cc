/*
 * Keeps one heap-allocated failure record behind a mutex, where a null pointer means nothing is
 * recorded. Each new failure overwrites the last, and readers get a copy, so no pointer to the
 * record leaves the lock. On Windows the loading wrapper fills the record from the thread's last
 * error; elsewhere it only forwards the call.
 */
#include "platform/library_load.h"

#include <mutex>

#if defined(_WIN32)
#include <cstdio>
#endif

namespace platform {
namespace {

std::mutex& RecordMutex() {
  static std::mutex mutex;
  return mutex;
}

// Built on first use and never destroyed: loads may fail during static destruction.
LibraryLoadFailure*& Record() {
  static LibraryLoadFailure* record = nullptr;
  return record;
}

#if defined(_WIN32)
std::string SystemText(DWORD code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence the
  // cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
  // arguments are passed.
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<char*>(&text),
      0, nullptr);
  std::string result;
  if (length != 0 && text != nullptr) result.assign(text, length);
  if (text != nullptr) LocalFree(text);
  // System messages end in a full stop and line break: "not found.\r\n" becomes "not found".
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                             result.back() == ' ' || result.back() == '.')) {
    result.pop_back();
  }
  // A code without system text still gives a reason, such as "error 126".
  if (result.empty()) {
    char number[32];
    std::snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(code));
    result = number;
  }
  return result;
}
#endif

}  // namespace

void RecordLibraryLoadFailure(const LibraryLoadFailure& failure) {
  std::lock_guard<std::mutex> lock(RecordMutex());
  if (Record() == nullptr) Record() = new LibraryLoadFailure();
  *Record() = failure;
}

bool LastLibraryLoadFailure(LibraryLoadFailure* failure) {
  std::lock_guard<std::mutex> lock(RecordMutex());
  if (Record() == nullptr) return false;
  if (failure != nullptr) *failure = *Record();
  return true;
}

void ForgetLibraryLoadFailure() {
  std::lock_guard<std::mutex> lock(RecordMutex());
  delete Record();
  Record() = nullptr;
}

HMODULE LoadLibraryKeepingReason(const char* path) {
#if defined(_WIN32)
  SetLastError(0);
  HMODULE module = LoadLibraryA(path);
  if (module == nullptr) {
    // Read before the strings are built, since later calls may overwrite the thread's error code.
    DWORD code = GetLastError();
    LibraryLoadFailure failure;
    failure.path = path != nullptr ? path : "";
    failure.code = code;
    failure.reason = SystemText(code);
    RecordLibraryLoadFailure(failure);
  }
  return module;
#else
  // The POSIX LoadLibraryA records its failures itself.
  return LoadLibraryA(path);
#endif
}

}  // namespace platform
