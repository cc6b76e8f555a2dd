// Windows: how a host points a loaded module's import of a system function at its own, the
// module itself unchanged (the module's waits, platform/waits.h; its executable's name,
// platform/executable.h). Nothing on POSIX, where the platform layer is the host's own.
#ifndef CARDLINK_PLATFORM_IMPORT_PATCH_H_
#define CARDLINK_PLATFORM_IMPORT_PATCH_H_

#if defined(_WIN32)
#include "platform/windows_api.h"

namespace platform {

// Points every import address table entry of `module` that leads to `target`, or that names
// `name` among its imports from `library` (case aside), at `replacement`. False when none does.
bool PatchImport(HMODULE module, const char* library, const char* name, const void* target,
                 const void* replacement);

}  // namespace platform
#endif

#endif  // CARDLINK_PLATFORM_IMPORT_PATCH_H_
