// The commands of the cardlink tool: read, check, config, info and sim (serve: serve/). Each takes
// the parsed options, writes its output (text, or one JSON document with --json) and returns the
// exit code (session/exit_codes.h).
#ifndef CARDLINK_CLI_COMMANDS_H_
#define CARDLINK_CLI_COMMANDS_H_

#include <string>
#include <vector>

#include "session/exit_codes.h"
#include "session/host_setup.h"

namespace cardlink {

int RunRead(const ToolOptions& options);
int RunCheck(const ToolOptions& options);
int RunConfig(const ToolOptions& options);
int RunInfo(const ToolOptions& options);
// `cardlink sim ACTION VALUES...`: `words` the action and its values.
int RunSim(const ToolOptions& options, const std::vector<std::string>& words);
// The forms of sim's actions, for its help (one per line) and its usage line.
std::string SimActionsHelp();
std::string SimActionsUsage();
// Prints a usage error: the reason and the command's usage on stderr, and with --json a read
// document on stdout. Returns kExitUsage.
int UsageError(const ToolOptions& options, const std::string& message);

}  // namespace cardlink

#endif  // CARDLINK_CLI_COMMANDS_H_
