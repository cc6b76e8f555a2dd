// The commands of the cardlink tool: read, check, info and sim. Each takes the parsed options,
// writes its output (text, or one JSON document with --json) and returns the exit code.
#ifndef CARDLINK_TOOLS_COMMANDS_H_
#define CARDLINK_TOOLS_COMMANDS_H_

#include <string>
#include <vector>

namespace cardlink {

enum ExitCode {
  kExitOk = 0,             // the read (check) succeeded
  kExitFailed = 1,         // the read (check) failed
  kExitUsage = 2,          // bad arguments or files given on the command line
  kExitInitFailed = 3,     // the module could not be loaded or the reader initialised
  kExitPhotoNotFiled = 4,  // read, but the photo could not be filed
};

struct ToolOptions {
  std::string deviceDir = "sdt";
  std::string configFile;  // --config
  std::string lang;        // --lang: a catalogue file, or a name under <program folder>/lang
  std::string workdir;     // --workdir
  bool json = false;
  bool trace = false;
  std::string answer;  // --answer yes|no; empty: ask on a terminal, else no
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
int RunInfo(const ToolOptions& options);
// `cardlink sim ACTION ARGS...`.
int RunSim(const ToolOptions& options, const std::string& action,
           const std::vector<std::string>& args);

// Prints a usage error: plain words on stderr, and with --json a JSON document on stdout.
int UsageError(bool json, const std::string& message);

}  // namespace cardlink

#endif  // CARDLINK_TOOLS_COMMANDS_H_
