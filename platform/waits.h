// The waits of the process's Sleep, and the stop that cuts them short.
//
// A host that is stopping (the tool after a signal) calls EndWaits: from then on every Sleep
// that follows the stop returns at once, and one under way within a few milliseconds, so that
// what a module still does before it returns (the rest of its find loop, its pause after a
// read) no longer waits. Nothing else changes: the module's steps, its vendor calls and its
// device lock stay as they are; only its waits are shorter, as a host's Sleep may make them.
// EndWaits is async-signal-safe; ResumeWaits undoes it (for a host that goes on, and tests).
//
// On POSIX, Sleep is the platform layer's own, and every copy of the platform layer (the host
// library's, the tool's, the one inside the module) follows one stop for the process, the host
// library's: every Sleep follows it. On Windows the system's Sleep cannot be cut short; there a
// host routes a module's waits with RouteModuleWaits, which points the module's import of
// kernel32's Sleep at the platform layer's wait (the module itself is unchanged: it calls Sleep as
// always).
#ifndef CARDLINK_PLATFORM_WAITS_H_
#define CARDLINK_PLATFORM_WAITS_H_

#include "platform/windows_api.h"

namespace platform {

void EndWaits();
void ResumeWaits();
bool WaitsEnded();

// The platform layer's wait: Sleep(ms), ended early by EndWaits. On POSIX it is Sleep itself.
void CARDLINK_STDCALL WaitUnlessEnded(DWORD milliseconds);

// Makes the waits of `module` (a loaded library, or the program: GetModuleHandleA(nullptr))
// follow EndWaits. True when they do: always on POSIX; on Windows when the module imports
// kernel32's Sleep and the import now leads to WaitUnlessEnded.
bool RouteModuleWaits(HMODULE module);
// Whether the waits of a module loaded into this process follow EndWaits: always on POSIX; on
// Windows once RouteModuleWaits has routed one.
bool ModuleWaitsFollowEndWaits();

}  // namespace platform

#endif  // CARDLINK_PLATFORM_WAITS_H_
