// Convert through the Windows code pages (936 and CP_UTF8), one character at a time, so that a
// character that is invalid or has no form in the target becomes one '?'.
#include <cstring>
#include <string>

#include "host/host_internal.h"
#include "platform/windows_api.h"

namespace host_internal {

namespace {

constexpr UINT kGbkCodePage = 936;

// The target encodings by their iconv names; false for a name we do not know.
bool TargetEncoding(const char* name, Encoding* encoding) {
  if (name == nullptr) return false;
  if (_stricmp(name, "UTF-8") == 0) {
    *encoding = Encoding::kUtf8;
  } else if (_stricmp(name, "GBK") == 0 || _stricmp(name, "CP936") == 0) {
    *encoding = Encoding::kGbk;
  } else if (_stricmp(name, "UCS-2LE") == 0) {
    *encoding = Encoding::kUcs2le;
  } else {
    return false;
  }
  return true;
}

// One character of `from` as UTF-16 (one unit or a surrogate pair); 0 units when invalid.
int ToWide(Encoding from, const char* p, size_t length, wchar_t wide[2]) {
  if (from == Encoding::kUcs2le) {
    if (length != 2) return 0;
    wide[0] = static_cast<wchar_t>(static_cast<unsigned char>(p[0]) |
                                   (static_cast<unsigned char>(p[1]) << 8));
    return 1;
  }
  if (length == 1 && static_cast<unsigned char>(p[0]) < 0x80) {
    wide[0] = static_cast<wchar_t>(p[0]);
    return 1;
  }
  UINT codePage = from == Encoding::kUtf8 ? CP_UTF8 : kGbkCodePage;
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, p, static_cast<int>(length), wide, 2);
}

// Appends one UTF-16 character in `to`; false when it has no form there.
bool AppendFromWide(Encoding to, const wchar_t* wide, int units, std::string* out) {
  if (to == Encoding::kUcs2le) {
    if (units != 1) return false;  // UCS-2 has no characters beyond the first plane
    out->push_back(static_cast<char>(wide[0] & 0xFF));
    out->push_back(static_cast<char>((wide[0] >> 8) & 0xFF));
    return true;
  }
  if (units == 1 && wide[0] < 0x80) {
    out->push_back(static_cast<char>(wide[0]));
    return true;
  }
  char bytes[8];
  int length;
  if (to == Encoding::kUtf8) {
    length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, units, bytes, sizeof bytes,
                                 nullptr, nullptr);
  } else {
    BOOL usedDefault = FALSE;
    length = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide, units, bytes,
                                 sizeof bytes, nullptr, &usedDefault);
    if (usedDefault) return false;
  }
  if (length <= 0) return false;
  out->append(bytes, static_cast<size_t>(length));
  return true;
}

}  // namespace

std::string Convert(Encoding from, const char* to, const char* input, size_t length,
                    bool* converted) {
  if (converted != nullptr) *converted = true;
  if (input == nullptr || length == 0) return std::string();
  Encoding target = Encoding::kUtf8;
  // Without the GBK code page installed no GBK text can be made or read.
  const bool known = TargetEncoding(to, &target);
  const bool gbkInvolved = from == Encoding::kGbk || (known && target == Encoding::kGbk);
  if (!known || !ConverterAllowed(to) || (gbkInvolved && !IsValidCodePage(kGbkCodePage))) {
    if (converted != nullptr) *converted = false;
    return std::string(input, length);
  }
  std::string out;
  out.reserve(length * 2);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(input);
  size_t left = length;
  while (left > 0) {
    size_t charLength = CharLength(from, p, left);
    wchar_t wide[2];
    int units = ToWide(from, reinterpret_cast<const char*>(p), charLength, wide);
    if (units <= 0 || !AppendFromWide(target, wide, units, &out)) out.push_back('?');
    p += charLength;
    left -= charLength;
  }
  return out;
}

}  // namespace host_internal
