// GBK <-> UTF-8 conversion with iconv; unconvertible bytes become '?'.
#include <errno.h>
#include <iconv.h>

#include <string>

#include "host/host_internal.h"
#include "host/host_settings.h"

namespace host_internal {

namespace {

const char* IconvName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8:
      return "UTF-8";
    case Encoding::kGbk:
      return "GBK";
    case Encoding::kUcs2le:
      return "UCS-2LE";
  }
  return "UTF-8";
}

// Length of the character at `p` (at least 1, at most `left`), so that a character without
// a form in the target is replaced by a single '?'.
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

}  // namespace

std::string Convert(Encoding from, const char* to, const char* input, size_t length) {
  if (input == nullptr || length == 0) return std::string();
  iconv_t cd = iconv_open(to, IconvName(from));
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input, length);
  std::string out;
  out.reserve(length * 2);
  char* in = const_cast<char*>(input);
  size_t inLeft = length;
  char chunk[256];
  while (inLeft > 0) {
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(chunk, outPtr - chunk);
    if (done != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ: a sequence that is invalid or has no form in the target; EINVAL: an incomplete
    // sequence at the end. Either way one unit becomes '?' and conversion goes on after it.
    out.push_back('?');
    size_t skip = CharLength(from, reinterpret_cast<const unsigned char*>(in), inLeft);
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state.
  char* outPtr = chunk;
  size_t outLeft = sizeof chunk;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(chunk, outPtr - chunk);
  iconv_close(cd);
  return out;
}

}  // namespace host_internal

std::string GbkToUtf8(const std::string& gbk) {
  return host_internal::Convert(host_internal::Encoding::kGbk, "UTF-8", gbk.data(), gbk.size());
}

std::string Utf8ToGbk(const std::string& utf8) {
  return host_internal::Convert(host_internal::Encoding::kUtf8, "GBK", utf8.data(), utf8.size());
}
