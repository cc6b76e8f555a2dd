// RQString: formatting, time and path helpers.
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

#include "host/host_internal.h"
#include "host/utility.h"

namespace host_internal {

std::string VFormat(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(&text[0], text.size(), format, again);
    text.resize(static_cast<size_t>(length));
  }
  va_end(again);
  return text;
}

}  // namespace host_internal

std::string RQString::Format(const char* format, ...) {
  if (format == nullptr) return std::string();
  va_list args;
  va_start(args, format);
  std::string text = host_internal::VFormat(format, args);
  va_end(args);
  return text;
}

std::string RQString::GetTimeString(const char* format, bool local) {
  if (format == nullptr || *format == '\0') return std::string();
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (local) {
    localtime_r(&now, &parts);
  } else {
    gmtime_r(&now, &parts);
  }
  // strftime gives 0 both for a buffer too small and for an empty result; grow a few times.
  for (size_t size = 64; size <= 64 * 1024; size *= 4) {
    std::string text(size, '\0');
    size_t length = std::strftime(&text[0], size, format, &parts);
    if (length > 0) {
      text.resize(length);
      return text;
    }
  }
  return std::string();
}

std::string RQString::GetDirectory(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return std::string();
  // The root keeps its separator: "/x" is in "/".
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}
