// The one rule for the paths that the module and the host write in the Windows form, with
// backslashes ("img\P<number>.bmp", a program folder's "hardware\sdt"): where a file is opened
// on POSIX, each backslash stands for a slash.
//
// Inline and header-only, so that the module has it too: the module imports of platform/ only
// the Windows API subset that its host provides, never a function of its own.
#ifndef CARDLINK_PLATFORM_SLASHES_H_
#define CARDLINK_PLATFORM_SLASHES_H_

#include <cstring>
#include <string>

namespace platform_paths {

// `path` with each backslash made a slash.
inline std::string WithSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// A name to open on POSIX: the name itself when it has no backslash (no copy is made), else
// its copy with slashes. It lives as long as the name it is made of.
class SlashedName {
 public:
  explicit SlashedName(const char* name) : name_(name) {
    if (std::strchr(name, '\\') != nullptr) {
      converted_ = WithSlashes(name);
      name_ = converted_.c_str();
    }
  }
  SlashedName(const SlashedName&) = delete;
  SlashedName& operator=(const SlashedName&) = delete;
  const char* c_str() const { return name_; }

 private:
  const char* name_;
  std::string converted_;
};

}  // namespace platform_paths

#endif  // CARDLINK_PLATFORM_SLASHES_H_
