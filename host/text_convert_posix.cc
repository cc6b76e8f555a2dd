// Convert with iconv (POSIX); unconvertible bytes become '?'.
#include <errno.h>
#include <iconv.h>

#include <string>

#include "host/host_internal.h"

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
