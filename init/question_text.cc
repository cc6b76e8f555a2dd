// Filling of the discovery questions' path placeholder (see question_text.h).
#include "init/question_text.h"

namespace sdt_init {

std::string FillPathPlaceholder(const std::string& text, const std::string& path) {
  std::string filled;
  filled.reserve(text.size() + path.size());
  bool pathPlaced = false;
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    // '%' never occurs as the second byte of a GBK character, so a byte scan is safe.
    if (text[i] == '%' && i + 1 < text.size()) {
      char next = text[i + 1];
      if (next == '%') {
        filled += '%';
        ++i;
        continue;
      }
      if (next == 's' && !pathPlaced) {
        filled += path;
        pathPlaced = true;
        ++i;
        continue;
      }
    }
    filled += text[i];
  }
  return filled;
}

}  // namespace sdt_init
