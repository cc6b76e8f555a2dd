// Windows: GetModuleFileNameA is the system's, which names the process's own executable; a
// module's import of it may be routed to the name the host gives.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/executable.h"
#include "platform/import_patch.h"

namespace platform {
namespace {

struct RoutedName {
  std::mutex mutex;
  std::string path;
};

RoutedName& Routed() {
  static RoutedName* routed = new RoutedName();
  return *routed;
}

// What a routed module's GetModuleFileNameA calls: the host's name for the executable, cut to
// the buffer as Windows cuts it; any module handle the system's answer.
DWORD WINAPI NamedModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  if (module == nullptr && buffer != nullptr && size > 0) {
    RoutedName& routed = Routed();
    std::lock_guard<std::mutex> lock(routed.mutex);
    if (!routed.path.empty()) {
      const size_t length = std::min<size_t>(routed.path.size(), size - 1);
      std::memcpy(buffer, routed.path.data(), length);
      buffer[length] = '\0';
      return static_cast<DWORD>(length);
    }
  }
  return GetModuleFileNameA(module, buffer, size);
}

}  // namespace

bool NameExecutable(const std::string&) { return false; }

bool RouteModuleExecutable(HMODULE module, const std::string& path) {
  {
    RoutedName& routed = Routed();
    std::lock_guard<std::mutex> lock(routed.mutex);
    routed.path = path;
  }
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  FARPROC system = kernel32 != nullptr ? GetProcAddress(kernel32, "GetModuleFileNameA") : nullptr;
  return PatchImport(module, "kernel32.dll", "GetModuleFileNameA",
                     reinterpret_cast<const void*>(system),
                     reinterpret_cast<const void*>(&NamedModuleFileNameA));
}

}  // namespace platform
