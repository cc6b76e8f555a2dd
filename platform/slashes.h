// The one rule for the paths that the module and the host write in the Windows form, with
// backslashes ("img\P<number>.bmp", a program folder's "hardware\sdt"): where a file is opened
// on POSIX, each backslash stands for a slash.
//
// Inline and header-only, so that the module has it too: the module imports of platform/ only
// the Windows API subset that its host provides, never a function of its own.
#ifndef CARDLINK_PLATFORM_SLASHES_H_
#define CARDLINK_PLATFORM_SLASHES_H_

#include <string>

namespace platform_paths {

// `path` with each backslash made a slash.
inline std::string WithSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace platform_paths

#endif  // CARDLINK_PLATFORM_SLASHES_H_
