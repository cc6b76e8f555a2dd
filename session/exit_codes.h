// The exit codes of the cardlink tool, in one table: the help text and docs/cli.md list them
// from here (a test compares docs/cli.md with `cardlink --help`).
#ifndef CARDLINK_SESSION_EXIT_CODES_H_
#define CARDLINK_SESSION_EXIT_CODES_H_

#include <vector>

#include "session/texts.h"

namespace cardlink {

enum ExitCode {
  kExitOk = 0,             // the read (check, command) succeeded
  kExitFailed = 1,         // no identity card was read (the check failed)
  kExitUsage = 2,          // bad arguments or files given on the command line
  kExitInitFailed = 3,     // the module could not be loaded or the reader initialised
  kExitPhotoNotFiled = 4,  // the card was read, but its photo could not be filed
  kExitIcCard = 5,         // no identity card, but an IC card's number was read
  kExitOutputFailed = 6,   // the output could not be written (a full disk, a closed pipe)
  kExitSignalBase = 128,   // 128 + N: ended by signal N (130 Ctrl-C, 143 SIGTERM)
};

struct ExitCodeRow {
  const char* code;
  Text meaning;  // in the run's language
};

// Every exit code with its meaning, in the order of the help text.
const std::vector<ExitCodeRow>& ExitCodeTable();
// The exit codes of `cardlink serve`, which ends only when stopped or unable to start.
const std::vector<ExitCodeRow>& ServeExitCodeTable();

}  // namespace cardlink

#endif  // CARDLINK_SESSION_EXIT_CODES_H_
