// What the text conversion of every platform shares: the character lengths by which a faulty
// character is stepped over, and GbkToUtf8 / Utf8ToGbk on top of Convert (whose forms are in
// text_convert_posix.cc, iconv, and text_convert_win.cc, the Windows code pages).
#include <atomic>
#include <string>

#include "host/host_internal.h"
#include "host/host_settings.h"

namespace {

std::atomic<bool> g_gbkAvailable{true};

}  // namespace

namespace host_internal {

bool ConverterAllowed(const char* to) {
  if (g_gbkAvailable.load(std::memory_order_relaxed)) return true;
  return to == nullptr || (!SameName(to, "GBK") && !SameName(to, "CP936"));
}

void ResetConversionState() { g_gbkAvailable.store(true); }

size_t CharLength(Encoding encoding, const unsigned char* p, size_t left) {
  size_t length = 1;
  switch (encoding) {
    case Encoding::kUtf8:
      if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        length = 2;
      } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        length = 3;
      } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        length = 4;
      }
      if (length > left) return 1;
      for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 1;
      }
      return length;
    case Encoding::kGbk:
      if (left >= 2 && p[0] >= 0x81 && p[0] <= 0xFE && p[1] >= 0x40 && p[1] <= 0xFE &&
          p[1] != 0x7F) {
        return 2;
      }
      return 1;
    case Encoding::kUcs2le:
      return left >= 2 ? 2 : left;
  }
  return 1;
}

}  // namespace host_internal

void HostSettings::SetGbkConversionAvailable(bool available) { g_gbkAvailable.store(available); }

std::string GbkToUtf8(const std::string& gbk) {
  return host_internal::Convert(host_internal::Encoding::kGbk, "UTF-8", gbk.data(), gbk.size());
}

std::string Utf8ToGbk(const std::string& utf8) {
  return host_internal::Convert(host_internal::Encoding::kUtf8, "GBK", utf8.data(), utf8.size());
}
