// The filling of the discovery questions' path placeholder over any catalogue text. Input: the
// text, a NUL, the path. The result holds the path at most once, and a text without '%' comes
// back unchanged.
#include <string>

#include "fuzz/fuzz_support.h"
#include "init/question_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string::size_type cut = input.find('\0');
  std::string text = input.substr(0, cut);
  std::string path =
      cut == std::string::npos ? std::string("C:\\app\\sdt.ini") : input.substr(cut + 1);

  std::string filled = sdt_init::FillPathPlaceholder(text, path);
  FUZZ_CHECK(filled.size() <= text.size() + path.size());
  if (text.find('%') == std::string::npos) FUZZ_CHECK(filled == text);
  return 0;
}
