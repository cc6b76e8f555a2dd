// Convert with iconv (POSIX); unconvertible bytes become '?'.
#include <errno.h>
#include <iconv.h>

#include <string>
#include <vector>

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

// The converters this thread has opened, kept for its life: opening one costs more than a
// card's whole conversion. A descriptor serves one thread at a time, so each thread has its own.
class ConverterCache {
 public:
  ConverterCache() = default;
  ConverterCache(const ConverterCache&) = delete;
  ConverterCache& operator=(const ConverterCache&) = delete;
  ~ConverterCache() {
    for (const Entry& entry : entries_) iconv_close(entry.cd);
  }

  // A converter in its initial state, or (iconv_t)-1 when iconv has none for the pair.
  iconv_t Get(Encoding from, const char* to) {
    for (const Entry& entry : entries_) {
      if (entry.from == from && entry.to == to) {
        iconv(entry.cd, nullptr, nullptr, nullptr, nullptr);
        return entry.cd;
      }
    }
    iconv_t cd = iconv_open(to, IconvName(from));
    if (cd != reinterpret_cast<iconv_t>(-1)) entries_.push_back(Entry{from, to, cd});
    return cd;
  }

 private:
  struct Entry {
    Encoding from;
    std::string to;
    iconv_t cd;
  };
  std::vector<Entry> entries_;
};

}  // namespace

std::string Convert(Encoding from, const char* to, const char* input, size_t length,
                    bool* converted) {
  if (converted != nullptr) *converted = true;
  if (input == nullptr || length == 0) return std::string();
  thread_local ConverterCache converters;
  iconv_t cd = ConverterAllowed(to) ? converters.Get(from, to) : reinterpret_cast<iconv_t>(-1);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (converted != nullptr) *converted = false;
    return std::string(input, length);
  }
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
  return out;
}

}  // namespace host_internal
