// `cardlink autostart [on|off|status]`: the web service (`cardlink serve`) started with the
// user's logon.
//
// On Windows the entry is the value "cardlink" under the current user's
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run, which Windows runs at each logon of that
// user: the tool's own cardlink.exe with `serve --workdir <the work folder>`, where the work
// folder is %LOCALAPPDATA%\cardlink, the user's private folder for the working files and the
// filed photos. "on" creates the folder, gives it a copy of the program folder's
// config\hardware.ini unless it has one (the module reads that file from its working folder)
// and writes the entry; "off" removes it; "status" tells whether it is there and what it
// starts. Elsewhere the session's service manager does this (the systemd user unit of the
// Linux package): the command says how.
#ifndef CARDLINK_CLI_AUTOSTART_H_
#define CARDLINK_CLI_AUTOSTART_H_

#include <string>

#include "cli/commands.h"
#include "serve/serve_command.h"

namespace cardlink {

// The command line of the logon entry: `program` quoted, then serve --workdir `workFolder`
// quoted. Trailing separators of the folder are dropped, as a backslash before the closing
// quote would escape it.
std::string AutostartCommandLine(const std::string& program, const std::string& workFolder);

// `serve`: the service's options given with "on", written to the site's settings file (none
// given: the file stays as it is).
int RunAutostart(const ToolOptions& options, const ServeOptions& serve, const std::string& action);

}  // namespace cardlink

#endif  // CARDLINK_CLI_AUTOSTART_H_
