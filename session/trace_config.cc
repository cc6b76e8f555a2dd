// The INI rewriter of the traced configuration copy.
#include "session/trace_config.h"

#include <cctype>
#include <sstream>

namespace cardlink {

std::string WithDebugOn(const std::string& text) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  bool inCommon = false;
  bool done = false;
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  auto trimmed = [](const std::string& s) {
    size_t begin = s.find_first_not_of(" \t\r");
    size_t end = s.find_last_not_of(" \t\r");
    return begin == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
  };
  while (std::getline(in, line)) {
    std::string t = trimmed(line);
    if (!t.empty() && t[0] == '[') {
      // The section ends without a debug line, so one goes in just before the next header, after
      // any blank lines there.
      if (inCommon && !done) {
        out << "debug=1\n";
        done = true;
      }
      // Case and surrounding blanks do not matter: " [Common] " opens the section too.
      inCommon = lower(t) == "[common]";
    } else if (inCommon && !done) {
      size_t eq = t.find('=');
      // The whole key is compared, so "Debug = 0" is replaced and "debuglevel=3" is kept.
      if (eq != std::string::npos && lower(trimmed(t.substr(0, eq))) == "debug") {
        out << "debug=1\n";
        done = true;
        continue;
      }
    }
    out << line << '\n';
  }
  // A text that ends inside [common] gains only the debug line; an empty text becomes the header
  // and the debug line.
  if (!done) out << (inCommon ? "" : "[common]\n") << "debug=1\n";
  return out.str();
}

}  // namespace cardlink
