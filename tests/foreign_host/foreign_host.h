// A host of someone else's: the host framework, the utility services and the platform
// functions that the module imports, written from the installed headers alone
// (include/cardlink/ of libcardhost-dev), in an executable of its own that links no library of
// ours. The module, loaded into it, must bind every host interface to this host's definitions
// (the executable exports them) and reach this host's device manager, record, parser, profile
// readers, event listeners, log and serial port, never our host library's.
//
// Where the headers leave a choice, it differs from our host: device configuration paths are
// given with backslashes ("<program folder>\hardware\<dir>\device.ini"), the parser trims and
// converts the texts to GBK itself and toLocal converts nothing, the message boxes answer every
// question "no" (7), pnxMoveFile returns 1 whatever happened, and GetModuleFileNameA names an
// executable path that the test sets (the program folder beside which the module looks for
// the vendor's libraries), not the process's own.
//
// What follows is the host's own interface for its tests: what it was asked and what it saw.
// Every function is thread-safe.
#ifndef CARDLINK_TESTS_FOREIGN_HOST_FOREIGN_HOST_H_
#define CARDLINK_TESTS_FOREIGN_HOST_FOREIGN_HOST_H_

#include <map>
#include <string>
#include <vector>

namespace foreign {

// The path that GetModuleFileNameA(nullptr, ...) gives; its folder is the program folder.
void SetProgramPath(const std::string& path);
std::string ProgramFolder();

// How often each host interface was called, by the name of the call ("Parse2ndMsg",
// "PERSONINFOA::toLocal", "pnxMoveFile", "UpdateLastSuccessTime", "addHardware",
// "removeHardware", "LoadLibraryA", "check getInfo", ...).
int Calls(const std::string& name);

// One AllMessageBox call: kind 0 for the three-argument form.
struct Box {
  int kind;
  std::string text;  // GBK, as the module passed it
  unsigned buttons;
};
std::vector<Box> Boxes();

// The files named to the profile readers, the paths given to LoadLibraryA and the moves asked
// of pnxMoveFile ("from -> to"), as the module passed them.
std::vector<std::string> ProfileFiles();
std::vector<std::string> LibraryPaths();
std::vector<std::string> Moves();

// One committed record of the host log, as RQLoggerBase received it.
struct LogEntry {
  int category;
  int level;
  std::string sourceKey;
  int line;
  std::string text;
};
std::vector<LogEntry> Log();

// The diagnostic trace lines.
std::vector<std::string> Trace();

// Text conversion of this host (iconv): UTF-8 to GBK and back.
std::string Gbk(const std::string& utf8);
std::string Utf8(const std::string& gbk);

}  // namespace foreign

#endif  // CARDLINK_TESTS_FOREIGN_HOST_FOREIGN_HOST_H_
