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
// changes nothing and returns false, and a host routes the module's call instead.
#ifndef CARDLINK_PLATFORM_EXECUTABLE_H_
#define CARDLINK_PLATFORM_EXECUTABLE_H_

#include <string>

#include "platform/windows_api.h"

namespace platform {

bool NameExecutable(const std::string& path);

// Makes GetModuleFileNameA(nullptr) of `module` (a loaded library) answer `path`. On Windows it
// points the module's import of kernel32's GetModuleFileNameA at the platform layer's, which
// answers `path` for no module handle and asks the system for any other (the module itself
// unchanged); true when the import now leads there. On POSIX the host library's copy answers
// the module already (NameExecutable): true.
bool RouteModuleExecutable(HMODULE module, const std::string& path);

}  // namespace platform

#endif  // CARDLINK_PLATFORM_EXECUTABLE_H_
