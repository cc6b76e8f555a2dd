// Signals of the cardlink tool, one rule for every command (the service included).
//
// The first SIGINT (Ctrl-C), SIGTERM, SIGHUP or SIGQUIT is acknowledged on stderr at once and
// ends the process's waits (platform/waits.h): the reader's read then ends right after its
// current vendor call, its remaining find tries and pauses no longer waiting (where the
// module's waits could not be routed, the read runs to its end, and the acknowledgement says
// so). The tool then terminates the reader, removes its temporary files, writes its output and
// exits with 128 + the signal's number (`cardlink serve`: closes its connections, terminates
// the reader and exits 0, its documented end). A second such signal ends the process at once, after
// removing the registered temporary file and folder. SIGPIPE is ignored: a write to a closed
// pipe fails, and the tool reports it like any output failure. SIGXFSZ is ignored: a file
// beyond the size limit is a write that fails (EFBIG), which the module reports as the file it
// could not write.
#ifndef CARDLINK_SESSION_SIGNALS_H_
#define CARDLINK_SESSION_SIGNALS_H_

#include <string>

namespace cardlink {

void InstallSignalHandlers();
// The acknowledgements of the first signal (where the module's waits end with the tool's, and
// where its read runs to its end) and of the second, in the run's language; once. An empty
// text is no line: a command that says it in its own words (the service's log) after
// PendingSignal() tells it.
void SetSignalTexts(const std::string& ending, const std::string& endingAfterRead,
                    const std::string& ended);
// The number of the first ending signal received, or 0.
int PendingSignal();
// "SIGINT", "SIGTERM", "SIGHUP", ... for a signal number; "signal N" for another.
std::string SignalName(int number);
// Sleeps up to `ms`, returning early when an ending signal arrives.
void PauseInterruptibly(int ms);
// A temporary file and its folder that a forced exit removes (empty: none).
void RegisterTemporary(const std::string& file, const std::string& folder);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_SIGNALS_H_
