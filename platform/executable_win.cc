// Windows: GetModuleFileNameA is the system's, which names the process's own executable.
#include "platform/executable.h"

namespace platform {

bool NameExecutable(const std::string&) { return false; }

}  // namespace platform
