// The commands of the cardlink tool: read, check, config, info and sim (serve: serve/). Each takes
// the parsed options, writes its output (text, or one JSON document with --json) and returns the
// exit code (session/exit_codes.h).
#ifndef CARDLINK_CLI_COMMANDS_H_
#define CARDLINK_CLI_COMMANDS_H_

#include <string>
#include <vector>

#include "session/exit_codes.h"

namespace cardlink {

struct ToolOptions {
  std::string command;  // "read", "check", ...: for the usage line of an error
  std::string deviceDir = "sdt";
  std::string configFile;  // --config
  std::string lang;        // --lang: a catalogue name of the program folder, or a file path
  std::string workdir;     // --workdir
  bool json = false;
  bool trace = false;
  std::string answer;  // --answer yes|no; empty: answered no without asking
  // read
  int type = 1;
  bool promptError = false;
  int readSN = 0;
  int repeat = 0;  // 0: one read (or, with watch, no limit)
  bool watch = false;
  int intervalMs = 1000;
};

struct SessionOptions;
// The settings of the host that every reader command shares: translation, the working folder
// and the session's options. Returns kExitOk or the exit code of a usage error.
int PrepareHost(const ToolOptions& options, SessionOptions* session);

int RunRead(const ToolOptions& options);
int RunCheck(const ToolOptions& options);
int RunConfig(const ToolOptions& options);
int RunInfo(const ToolOptions& options);
// `cardlink sim ACTION ARGS...`.
int RunSim(const ToolOptions& options, const std::string& action,
           const std::vector<std::string>& args);

// The one-line synopsis of `command` ("" for the tool itself).
std::string UsageLine(const std::string& command);
// Prints a usage error: the reason and the command's usage on stderr, and with --json a read
// document on stdout. Returns kExitUsage.
int UsageError(const ToolOptions& options, const std::string& message);

}  // namespace cardlink

#endif  // CARDLINK_CLI_COMMANDS_H_
