// The process's executable, as GetModuleFileNameA(nullptr) names it to the module and the host.
//
// The module looks for the vendor libraries beside the executable of the process that loaded
// it. A host that is a library inside another program (libcardlink in Python or Node.js) has
// its program folder elsewhere: it names a file of its program folder as the executable, so
// that the module finds the libraries there.
//
// On POSIX the platform layer answers GetModuleFileNameA itself, and from NameExecutable on it
// answers `path` (empty: the process's own executable again). Each copy of the platform layer
// keeps its own name; the module calls the host library's copy, which
// HostSettings::SetExecutablePath sets. On Windows the call is the system's: NameExecutable
// changes nothing and returns false.
#ifndef CARDLINK_PLATFORM_EXECUTABLE_H_
#define CARDLINK_PLATFORM_EXECUTABLE_H_

#include <string>

namespace platform {

bool NameExecutable(const std::string& path);

}  // namespace platform

#endif  // CARDLINK_PLATFORM_EXECUTABLE_H_
