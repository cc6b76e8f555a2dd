// The service's settings: what `cardlink serve` takes from its settings files and its command
// line, in one table of keys. Facts in (the text of each file, the options given), a verdict
// out (every value and where it came from, or the one line that is wrong and why).
//
// - The site's file (SiteSettingsFile(): config/serve.ini of the program folder, which the
//   Debian package keeps in /etc/cardlink/config; on Windows serve.ini of the program data
//   folder) is the administrator's and may set every key.
// - The user's file (UserSettingsFile(): $XDG_CONFIG_HOME/cardlink/serve.ini, else
//   ~/.config/cardlink/serve.ini; on Windows %APPDATA%\cardlink\serve.ini) may only narrow
//   what the site's file allows: its allowed origins must be on the site's list (when the site
//   has a file), it keeps photos for no more days than the site does, it cannot turn the audit
//   off, nor let the service listen where other machines reach it. Without a site file the
//   user's file is the only one and sets what it likes, as the command line does.
// - The command line overrides both for its run.
// A file holds `key = value` lines; blank lines and lines that start with # or ; are comments;
// `allow-origin` may stand on several lines, every other key once. The keys are named as the
// command's options are, without their dashes. A value that cannot be used, an unknown key, a
// key set twice or a user's line that widens the site's settings refuses the whole file with
// the file, the line and the reason: a service that half-reads its settings would serve pages
// that the administrator did not allow, or keep photos that should be gone.
#ifndef CARDLINK_SERVE_SERVICE_SETTINGS_H_
#define CARDLINK_SERVE_SERVICE_SETTINGS_H_

#include <string>
#include <utility>
#include <vector>

#include "session/status.h"

namespace cardlink {

// The settings of one run of the service.
struct ServiceSettings {
  std::string listen = "127.0.0.1:18089";
  bool allowRemote = false;
  std::vector<std::string> allowOrigins;
  int intervalMs = 100;
  int maxEventClients = 8;
  std::string lang;       // empty: the locale's
  int keepPhotoDays = 0;  // 0: a read's photo and working files are removed once it is answered
  bool audit = true;
};

// One settings file: its path and text; `present` false when there is none (an empty file is
// present). A file that is there but cannot be read refuses the settings with `unreadable`.
struct SettingsFile {
  std::string path;
  bool present = false;
  std::string text;
  std::string unreadable;
};

// The command line's options of the service, each given by its key (listen, allow-origin, ...)
// and value, in their order. A repeated allow-origin adds to the list.
using SettingOverrides = std::vector<std::pair<std::string, std::string>>;

// Where a value came from: "default", "command line", or "<path>, line N".
struct SettingSource {
  std::string key;
  std::string value;  // as written; a list joined with blanks
  std::string from;
  std::string file;  // the file that set it, with its line; empty for a default or an option
  int line = 0;
};

// Where a refused setting stands. A file's refusal is in English: the file may be the one that
// sets the language. The command line's is in the run's language, known by then.
enum class SettingsOrigin { kFile, kCommandLine };

struct SettingsVerdict {
  bool ok = true;
  std::string error;  // "<path>, line N: <reason>" (or "--option VALUE: <reason>")
  SettingsOrigin errorFrom = SettingsOrigin::kFile;
  ServiceSettings settings;
  std::vector<SettingSource> sources;  // one per key, in the table's order
};

SettingsVerdict JudgeSettings(const SettingsFile& site, const SettingsFile& user,
                              const SettingOverrides& commandLine);

// A settings file that sets what `settings` give (keys and values, as the command line's),
// one line each.
std::string SettingsFileText(const SettingOverrides& settings);
// Writes `text` to `path`, making its folder; fails with kIoError and the words for the operator.
Status WriteSettingsFile(const std::string& path, const std::string& text);

// Where the value of `key` came from.
std::string SettingFrom(const SettingsVerdict& verdict, const std::string& key);

// The keys, in the table's order, with the help the documents give them.
struct SettingKeyHelp {
  const char* key;
  const char* value;
  const char* defaultValue;
  const char* example;  // the default where it is a value, else an example
  const char* help;
  const char* userFile;  // what the user's file may do with it
};
std::vector<SettingKeyHelp> SettingKeys();

// The files' places on this machine, and a file read from its place (absent when it is not
// there).
std::string SiteSettingsFile();
std::string UserSettingsFile();
SettingsFile ReadSettingsFile(const std::string& path);

}  // namespace cardlink

#endif  // CARDLINK_SERVE_SERVICE_SETTINGS_H_
