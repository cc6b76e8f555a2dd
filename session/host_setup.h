// The settings of the host that every reader command shares, the command line's and the
// service's alike: the device directory, the configuration file, the translation catalogue,
// the working folder and how the questions of an initialisation are answered.
#ifndef CARDLINK_SESSION_HOST_SETUP_H_
#define CARDLINK_SESSION_HOST_SETUP_H_

#include <string>

#include "session/status.h"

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

// The run's language (session/language.h): loads its catalogue, for the module's texts and the
// tool's and the service's own (session/texts.h), the help and the usage errors included.
// Called before anything is shown. Not ok when --lang names no catalogue that can be used (not
// found: none of that name or path; invalid argument: one that is not read or does not parse):
// the run is then in the language of the locale, which says the message.
Status SetUpLanguage(const std::string& lang);

struct SessionOptions;
// Sets up the host for `options`: the working folder and the session's options. Not ok when an
// option names a file or a folder that cannot be used: a configuration file that is not there
// (not found) or not read (invalid argument), a working folder that cannot be entered (I/O).
Status PrepareHost(const ToolOptions& options, SessionOptions* session);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_HOST_SETUP_H_
