// `cardlink serve`: the web service. It initialises the reader once, serves the HTTP API and
// the page until SIGINT or SIGTERM, then terminates the reader.
#ifndef CARDLINK_SERVE_SERVE_COMMAND_H_
#define CARDLINK_SERVE_SERVE_COMMAND_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "session/host_setup.h"
#include "session/status.h"

namespace cardlink {

// The service's options from the command line, each unset unless given: they override the
// settings files for this run (serve/service_settings.h), whose table holds the defaults.
struct ServeOptions {
  std::string listen;  // ADDRESS:PORT; port 0: any free port
  bool allowRemote = false;
  std::vector<std::string> allowOrigins;
  int intervalMs = -1;  // pause between polls while event clients listen
  int maxEventClients = -1;
  int keepPhotoDays = -1;
  std::string audit;  // on|off
};

// Why a listen address cannot be used: a fact, which the command line says in the run's
// language and a settings file in its own words.
enum class ListenFault {
  kNone,
  kPort,        // not ADDRESS:PORT with a port from 0 to 65535
  kNotNumeric,  // the address is neither a numeric IPv4 address as browsers write it nor localhost
  kRemote,      // an address outside 127.0.0.0/8, and `allowRemote` is off
  kAnyAddress,  // 0.0.0.0: the Host check needs the one address the service answers on
};

// Splits ADDRESS:PORT, ADDRESS a numeric IPv4 address or "localhost" (given back as
// 127.0.0.1); the fault, kNone when the address can be used.
ListenFault ReadListenAddress(const std::string& listen, bool allowRemote, std::string* address,
                              int* port, bool* remote);
// Why `listen` cannot be used, in the run's language: the reason after "--listen VALUE: ".
std::string SayListenFault(ListenFault fault, const std::string& listen);

// Whether a page of `origin` (checked with AccessPolicy::CheckOrigin) is a secure context:
// https, or http on this machine. Browsers let other pages reach no local service.
bool SecureContextOrigin(const std::string& origin);

// Reports a usage error (the reason, and how the command is used) and returns its exit code.
using UsageErrorReporter = std::function<int(const std::string& reason)>;

// The settings of a run: the site's and the user's files (from their places on this machine)
// judged with the command line's options.
struct SettingsVerdict;
SettingsVerdict ServeSettings(const ToolOptions& tool, const ServeOptions& serve);
// The options given, as the settings' keys and values (--lang among them).
std::vector<std::pair<std::string, std::string>> ServeOverrides(const ToolOptions& tool,
                                                                const ServeOptions& serve);

// Runs the service; the exit code (usageError's for bad options or settings files,
// kExitInitFailed when the module cannot be loaded, kExitFailed when the address cannot be
// listened on).
int RunServe(const ToolOptions& tool, const ServeOptions& serve,
             const UsageErrorReporter& usageError);

}  // namespace cardlink

#endif  // CARDLINK_SERVE_SERVE_COMMAND_H_
