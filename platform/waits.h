// The waits of the process's Sleep, and the stop that cuts them short.
//
// A host that is stopping (the tool after a signal) calls EndWaits: from then on every Sleep
// of the process returns at once, and one under way within a few milliseconds, so that what a
// module still does before it returns (the rest of its find loop, its pause after a read) no
// longer waits. Nothing else changes: the module's steps, its vendor calls and its device lock
// stay as they are; only its waits are shorter, as a host's Sleep may make them. EndWaits is
// async-signal-safe; ResumeWaits undoes it (for a host that goes on, and for tests).
//
// On POSIX Sleep is the platform layer's own, and the platform layer is one shared library
// for the whole process (the host, the module and the tool use the same copy), so the stop
// reaches the module's waits. On Windows the module calls the system's Sleep, which nothing
// cuts short: there WaitsEnded only informs the host's own waits, and
// ModuleWaitsFollowEndWaits() is false.
#ifndef CARDLINK_PLATFORM_WAITS_H_
#define CARDLINK_PLATFORM_WAITS_H_

namespace platform {

void EndWaits();
void ResumeWaits();
bool WaitsEnded();
// Whether EndWaits also cuts the waits of a module loaded into this process.
bool ModuleWaitsFollowEndWaits();

}  // namespace platform

#endif  // CARDLINK_PLATFORM_WAITS_H_
