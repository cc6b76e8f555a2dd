// The service's settings: the key table, the files' lines judged against it, the sources.
#include "serve/service_settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "serve/access_policy.h"
#include "serve/serve_command.h"
#include "session/reader_session.h"
#include "session/texts.h"
#include "session/whole_number.h"

namespace cardlink {
namespace {

// What a user's file may do with a key, beside the site's file.
enum class UserRule {
  kFree,      // set it as it likes
  kSubset,    // a list: only entries of the site's list (when the site has a file)
  kNoMore,    // a number: no larger than the site's
  kOnlyOn,    // a switch: on, never off
  kSiteOnly,  // not at all
};

// One row of the table. `take` checks a value and stores it at once; it knows nothing of site and
// user, because `userRule` is judged apart, by Widens, once the user's whole file has been
// applied.
struct Key {
  const char* name;
  const char* value;         // its form, for the help and the reasons
  const char* defaultValue;  // as the help writes it
  const char* example;       // a value for the sample file
  UserRule userRule;
  // True for a key that may stand on several lines: ReadLines then skips its check for repeats,
  // and Apply empties the list at the key's first entry in a layer. Apply clears allowOrigins
  // whatever the key is, so a second list key needs a change there too.
  bool list;
  // Why `value` cannot be used, empty when it can; it puts the value in `settings`. The words
  // are those of where the value stands (SettingsOrigin).
  std::string (*take)(const std::string& value, ServiceSettings* settings, SettingsOrigin from);
  const char* help;
};

// Gives the reason when `value` does not parse within `range`, and then leaves `target` as it was,
// so a refused line never half-changes a number.
std::string Number(const std::string& value, WholeNumberRange range, int* target) {
  long long number = 0;
  if (!ParseWholeNumber(value, range, &number)) {
    return "takes a whole number from " + RangeText(range) + ", not \"" + value + "\"";
  }
  *target = static_cast<int>(number);
  return std::string();
}

// Takes these six spellings exactly as they stand, in lower case: "On" or "true" is refused. A
// refused value leaves `target` untouched.
std::string Switch(const std::string& value, bool* target) {
  if (value == "on" || value == "yes" || value == "1") {
    *target = true;
  } else if (value == "off" || value == "no" || value == "0") {
    *target = false;
  } else {
    return "takes on or off, not \"" + value + "\"";
  }
  return std::string();
}

// Why a listen address cannot be used, in the words of where it stands.
std::string ListenFaultReason(ListenFault fault, const std::string& listen, SettingsOrigin from) {
  if (from == SettingsOrigin::kCommandLine) return SayListenFault(fault, listen);
  switch (fault) {
    case ListenFault::kNone:
      break;
    case ListenFault::kPort:
      return "takes ADDRESS:PORT with a port from 0 to 65535, e.g. 127.0.0.1:18089";
    case ListenFault::kNotNumeric:
      // Quotes the address without its port: in 1.2.3:80 the last colon is at index 5, so the
      // reason names 1.2.3. Without a colon rfind gives npos and the whole value is quoted.
      return "takes a numeric IPv4 address written without leading zeros (or localhost), not \"" +
             listen.substr(0, listen.rfind(':')) + "\"";
    // For a file this comes from the last check in JudgeSettings, not from reading the line, since
    // the listen row's `take` lets remote addresses through.
    case ListenFault::kRemote:
      return "the service listens on loopback (127.0.0.1) only; another address needs "
             "allow-remote = on as well, which lets other machines read the card (unsafe)";
    case ListenFault::kAnyAddress:
      return "name the one address to listen on: 0.0.0.0 cannot be checked in the Host header";
  }
  // Reached for kNone alone. Callers ask only when there is a fault, because Apply takes an empty
  // reason to mean that the value was stored.
  return std::string();
}

// Why an origin cannot be used, in the words of where it stands.
std::string OriginFaultReason(OriginFault fault, const std::string& browsersForm,
                              SettingsOrigin from) {
  if (from == SettingsOrigin::kCommandLine) return SayOriginFault(fault, browsersForm);
  switch (fault) {
    case OriginFault::kNone:
      break;
    case OriginFault::kScheme:
      return "an origin begins with http:// or https://";
    case OriginFault::kNoHost:
      return "an origin names a host";
    case OriginFault::kNotBare:
      return "an origin is scheme://host[:port], without path, wildcard or trailing slash";
    case OriginFault::kUpperCase:
      return "browsers send origins in lower case: " + browsersForm;
    case OriginFault::kIpv6Form:
      return "an IPv6 origin is scheme://[address][:port]";
    case OriginFault::kBrackets:
      return "an origin's host has brackets only around an IPv6 address";
    case OriginFault::kPort:
      return "an origin's port is a number from 1 to 65535";
    case OriginFault::kSchemePort:
      return "browsers leave out the scheme's own port: " + browsersForm;
  }
  return std::string();
}

// The bounds of these ranges must fit an int: Number parses into a long long and narrows the
// result without a further check.
constexpr WholeNumberRange kIntervalRange{0, 600000};
constexpr WholeNumberRange kMaxClientsRange{1, 64};
constexpr WholeNumberRange kKeepDaysRange{0, 3650};

// The order of the rows matters. JudgeSettings builds its sources in this order, pairs them with
// the rows by index and takes the first one to be listen. A new key also needs a branch in
// ValueOf, whose last line answers for whatever it does not recognise.
const Key kKeys[] = {
    {"listen", "ADDRESS:PORT", "127.0.0.1:18089", "127.0.0.1:18089", UserRule::kFree, false,
     [](const std::string& value, ServiceSettings* settings, SettingsOrigin from) {
       // The parsed parts are thrown away; only the fault counts here.
       std::string address;
       int port = 0;
       bool remote = false;
       // Whether the address needs allow-remote is judged once every file is read.
       const ListenFault fault = ReadListenAddress(value, true, &address, &port, &remote);
       if (fault != ListenFault::kNone) return ListenFaultReason(fault, value, from);
       // Kept as text, not as address and port, so that JudgeSettings can read it again with the
       // final allow-remote and quote it in a refusal.
       settings->listen = value;
       return std::string();
     },
     "the address and port to listen on; loopback (127.0.0.0/8, localhost) unless allow-remote "
     "is on"},
    {"allow-remote", "on|off", "off", "off", UserRule::kSiteOnly, false,
     [](const std::string& value, ServiceSettings* settings, SettingsOrigin) {
       return Switch(value, &settings->allowRemote);
     },
     "UNSAFE: let listen name an address that other machines reach"},
    {"allow-origin", "ORIGIN", "none", "https://checkin.example.com", UserRule::kSubset, true,
     [](const std::string& value, ServiceSettings* settings, SettingsOrigin from) {
       std::string browsersForm;
       const OriginFault fault = AccessPolicy::CheckOrigin(value, &browsersForm);
       // `browsersForm` is passed on because the upper-case and scheme-port reasons quote it as
       // the form to write instead.
       if (fault != OriginFault::kNone) return OriginFaultReason(fault, browsersForm, from);
       // A repeated origin is no error: it is kept once, at its first place. Apply still moves the
       // key's source to the later line.
       if (std::find(settings->allowOrigins.begin(), settings->allowOrigins.end(), value) ==
           settings->allowOrigins.end()) {
         settings->allowOrigins.push_back(value);
       }
       return std::string();
     },
     "an origin (scheme://host[:port]) whose pages may use the API; one per line, as many "
     "lines as origins"},
    {"interval", "MS", "100", "100", UserRule::kFree, false,
     [](const std::string& value, ServiceSettings* settings, SettingsOrigin) {
       return Number(value, kIntervalRange, &settings->intervalMs);
     },
     "pause between polls while pages listen, in ms"},
    {"max-clients", "N", "8", "8", UserRule::kFree, false,
     [](const std::string& value, ServiceSettings* settings, SettingsOrigin) {
       return Number(value, kMaxClientsRange, &settings->maxEventClients);
     },
     "event-stream listeners at a time"},
    {"lang", "NAME|FILE", "the locale's, else zh_CN", "zh_CN", UserRule::kFree, false,
     [](const std::string& value, ServiceSettings* settings, SettingsOrigin) {
       // An empty `lang` in the settings stands for the locale's language, so a bare "lang =" is
       // refused rather than read as that. Whether the catalogue exists is not judged here.
       if (value.empty()) return std::string("takes a catalogue's name or a file");
       settings->lang = value;
       return std::string();
     },
     "the language of the service's texts, as --lang takes it"},
    {"keep-photos", "DAYS", "0", "0", UserRule::kNoMore, false,
     [](const std::string& value, ServiceSettings* settings, SettingsOrigin) {
       return Number(value, kKeepDaysRange, &settings->keepPhotoDays);
     },
     "days to keep the photos of the service's reads (0: removed once the read is answered); "
     "older ones are removed at start and daily"},
    {"audit", "on|off", "on", "on", UserRule::kOnlyOn, false,
     [](const std::string& value, ServiceSettings* settings, SettingsOrigin) {
       // Off is a good value as far as this row goes, since the site's file and the command line
       // may give it. Widens is what stops a user's file.
       return Switch(value, &settings->audit);
     },
     "one line for each read of the service: time, origin, card kind, masked number, outcome"},
};

// Matches the name exactly, case included. The pointer leads into the static table, so it stays
// valid and two settings of the same key can be told by comparing pointers, as ReadLines and Apply
// do.
const Key* FindKey(const std::string& name) {
  for (const Key& key : kKeys) {
    if (name == key.name) return &key;
  }
  // Both callers turn this into a refusal, so a misspelt key is reported instead of being skipped.
  return nullptr;
}

std::string KeyNames() {
  std::string names;
  for (const Key& key : kKeys) names += (names.empty() ? "" : ", ") + std::string(key.name);
  return names;
}

// Strips the carriage return too, which getline leaves at the end of a line from a CRLF file.
// Blanks inside the text stay.
std::string Trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  // Text of nothing but blanks ends here; below, both searches are sure to find a character.
  if (begin == std::string::npos) return std::string();
  const size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// Writes the value back from the settings, not from the line that set it, so "audit = yes" is
// reported as "on" and a list is joined with blanks.
std::string ValueOf(const Key& key, const ServiceSettings& settings) {
  const std::string name = key.name;
  if (name == "listen") return settings.listen;
  if (name == "allow-remote") return settings.allowRemote ? "on" : "off";
  if (name == "allow-origin") {
    std::string list;
    for (const std::string& origin : settings.allowOrigins)
      list += (list.empty() ? "" : " ") + origin;
    return list;
  }
  if (name == "interval") return std::to_string(settings.intervalMs);
  if (name == "max-clients") return std::to_string(settings.maxEventClients);
  if (name == "lang") return settings.lang;
  if (name == "keep-photos") return std::to_string(settings.keepPhotoDays);
  // What is left is audit. A key added to the table without a branch above would be reported with
  // the audit's value.
  return settings.audit ? "on" : "off";
}

constexpr char kCommandLine[] = "command line";

// One line of a file, or one option of the command line, with what it may do.
struct Setting {
  // Points into kKeys and is never null: unknown names are refused before a Setting is made.
  const Key* key;
  std::string value;
  std::string from;  // for the sources and the reasons
  std::string file;
  int line = 0;
  // ReadLines leaves this at its default; CommandLineSettings sets it, which changes the form and
  // language of Apply's refusals.
  SettingsOrigin origin = SettingsOrigin::kFile;
};

// Reads a file's lines into settings; fails with kInvalidArgument and where and why.
Status ReadLines(const SettingsFile& file, std::vector<Setting>* settings) {
  std::istringstream lines(file.text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    // Counted before blank lines and comments are skipped, so that the number in a refusal is the
    // one an editor shows.
    ++number;
    // A file saved by Notepad begins with a byte order mark.
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line = line.substr(3);
    const std::string where = file.path + ", line " + std::to_string(number);
    const std::string text = Trim(line);
    // A comment is known by the first character of the trimmed line only. A # or ; after a value
    // belongs to the value.
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    // The first = divides the line, so a value may hold more of them: "lang = a=b" gives the value
    // "a=b".
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
      return Status::InvalidArgument(where + ": not a line of the form key = value");
    }
    const std::string name = Trim(text.substr(0, equals));
    const Key* key = FindKey(name);
    if (key == nullptr) {
      return Status::InvalidArgument(where + ": no key \"" + name + "\" (keys: " + KeyNames() +
                                     ")");
    }
    // Looks only at this file's lines, since each file has a vector of its own. The user's file
    // may therefore set a key that the site's file sets as well.
    for (const Setting& earlier : *settings) {
      if (earlier.key == key && !key->list) {
        return Status::InvalidArgument(where + ": " + name + " is set already (" + earlier.from +
                                       ")");
      }
    }
    // The value may be empty here; whether that will do is for the key's `take` to say.
    settings->push_back({key, Trim(text.substr(equals + 1)), where, file.path, number});
  }
  return Status::Ok();
}

// Applies settings to `into`; a list's first entry of this layer replaces the list before.
Status Apply(const std::vector<Setting>& layer, ServiceSettings* into,
             std::vector<SettingSource>* sources) {
  // Starts empty with each call, which makes the replacing work by layer. With a and b from the
  // site and c and d from the command line, c clears the list and d joins it, which leaves c and
  // d.
  std::vector<const Key*> listsStarted;
  for (const Setting& setting : layer) {
    if (setting.key->list &&
        std::find(listsStarted.begin(), listsStarted.end(), setting.key) == listsStarted.end()) {
      listsStarted.push_back(setting.key);
      into->allowOrigins.clear();
    }
    const std::string reason = setting.key->take(setting.value, into, setting.origin);
    // The first bad value ends the layer, but the lines before it are already in `into`. Callers
    // must refuse the whole verdict then, as JudgeSettings does.
    if (!reason.empty()) {
      return Status::InvalidArgument(
          setting.origin == SettingsOrigin::kCommandLine
              ? SayLabelled("--" + std::string(setting.key->name) + " " + setting.value, reason)
              : setting.from + ": " + setting.key->name + " " + reason);
    }
    // The last setting of a key wins, and its source with it. For a list that is the line of its
    // last entry, though earlier lines gave entries too.
    for (SettingSource& source : *sources) {
      if (source.key == setting.key->name) {
        source.from = setting.from;
        source.file = setting.file;
        source.line = setting.line;
      }
    }
  }
  return Status::Ok();
}

// Why the user's line widens what the site allows, empty when it does not.
std::string Widens(const Setting& setting, const ServiceSettings& site, const ServiceSettings& user,
                   bool siteFile) {
  // `site` is the settings after the site's file alone, `user` those after both files. The number
  // and the switch are compared by these end values, an origin by the line's own value.
  switch (setting.key->userRule) {
    case UserRule::kFree:
      break;
    // Refused whatever the value is, so even "allow-remote = off" may not stand in a user's file.
    case UserRule::kSiteOnly:
      return std::string(setting.key->name) + " is the site's to set, not a user's";
    case UserRule::kSubset:
      // A site file without any allow-origin has an empty list, so every origin of the user's is
      // refused.
      if (siteFile && std::find(site.allowOrigins.begin(), site.allowOrigins.end(),
                                setting.value) == site.allowOrigins.end()) {
        return "allow-origin " + setting.value +
               " is not allowed by the site's settings; a user's file may only narrow their "
               "list";
      }
      break;
    case UserRule::kNoMore:
      // When the site's file says nothing of keep-photos its default of 0 is the limit, so a
      // user's 1 is refused. An equal number passes.
      if (user.keepPhotoDays > site.keepPhotoDays) {
        return "keep-photos " + std::to_string(user.keepPhotoDays) +
               " keeps photos longer than the site's settings do (" +
               std::to_string(site.keepPhotoDays) + " days)";
      }
      break;
    case UserRule::kOnlyOn:
      // The audit is on by default, so a site's file that does not mention it holds the user to it
      // as well. Once the site turns it off, the user may set either.
      if (site.audit && !user.audit)
        return "the audit is the site's: a user's file cannot turn it off";
      break;
  }
  return std::string();
}

// Repeated options are not refused, unlike a file's lines: Apply takes them in order, and for a
// key that is no list the last one stands.
Status CommandLineSettings(const SettingOverrides& overrides, std::vector<Setting>* settings) {
  for (const auto& option : overrides) {
    const Key* key = FindKey(option.first);
    if (key == nullptr) {
      return Status::InvalidArgument("--" + option.first + ": not a setting of the service");
    }
    settings->push_back(
        {key, option.second, kCommandLine, std::string(), 0, SettingsOrigin::kCommandLine});
  }
  return Status::Ok();
}

}  // namespace

// The layers go on in the order site, user, command line, each over the one before. The checks
// stand between them: the user's lines are held against the site's before the options are applied,
// and the listen address is judged on the outcome of all three.
SettingsVerdict JudgeSettings(const SettingsFile& site, const SettingsFile& user,
                              const SettingOverrides& commandLine) {
  SettingsVerdict verdict;
  for (const Key& key : kKeys) verdict.sources.push_back({key.name, "", "default", "", 0});
  // Returns a copy of the verdict as it stands. Its settings may hold values applied before the
  // fault, and the sources have no values yet, so a caller must look at `ok` first.
  auto refuse = [&verdict](SettingsOrigin from, const std::string& error) {
    verdict.ok = false;
    verdict.error = error;
    verdict.errorFrom = from;
    return verdict;
  };
  constexpr SettingsOrigin kFile = SettingsOrigin::kFile;
  // Comes before any parsing because an unreadable file has empty text, which would pass as a file
  // that sets nothing.
  for (const SettingsFile* file : {&site, &user}) {
    if (!file->unreadable.empty()) return refuse(kFile, file->unreadable);
  }
  std::vector<Setting> siteLines;
  std::vector<Setting> userLines;
  std::vector<Setting> options;
  // Both files are parsed before either is applied, so a malformed line in the user's file is
  // reported ahead of an unusable value in the site's.
  Status status = site.present ? ReadLines(site, &siteLines) : Status::Ok();
  if (status.ok() && user.present) status = ReadLines(user, &userLines);
  if (status.ok()) status = Apply(siteLines, &verdict.settings, &verdict.sources);
  if (!status.ok()) return refuse(kFile, status.message());
  // Must be a copy taken at this point: the user's first allow-origin clears the site's list in
  // `verdict.settings`, and Widens needs that list.
  const ServiceSettings siteSettings = verdict.settings;
  status = Apply(userLines, &verdict.settings, &verdict.sources);
  if (!status.ok()) return refuse(kFile, status.message());
  // Without a site's file there is nothing to widen, and the user's lines may set any key,
  // allow-remote included.
  if (site.present) {
    for (const Setting& line : userLines) {
      const std::string reason = Widens(line, siteSettings, verdict.settings, true);
      if (!reason.empty()) return refuse(kFile, line.from + ": " + reason);
    }
  }
  // Applied after the check above, so the options are not held to the site's limits.
  status = CommandLineSettings(commandLine, &options);
  if (status.ok()) status = Apply(options, &verdict.settings, &verdict.sources);
  if (!status.ok()) return refuse(SettingsOrigin::kCommandLine, status.message());

  // An address other machines reach needs allow-remote, wherever each was set: the refusal is
  // the listen address's, of the file's line or the option that set it.
  std::string address;
  int port = 0;
  bool remote = false;
  const std::string& listen = verdict.settings.listen;
  const ListenFault fault =
      ReadListenAddress(listen, verdict.settings.allowRemote, &address, &port, &remote);
  if (fault != ListenFault::kNone) {
    // The first source is listen's, as listen is the first row of kKeys.
    const SettingSource& source = verdict.sources[0];
    // No file means an option or the default, and the default is loopback, so the fault is the
    // option's. If a file set the address and an option turned allow-remote off, the refusal names
    // the file's line.
    if (source.file.empty()) {
      return refuse(SettingsOrigin::kCommandLine,
                    SayLabelled("--listen " + listen,
                                ListenFaultReason(fault, listen, SettingsOrigin::kCommandLine)));
    }
    return refuse(kFile, source.from + ": " + ListenFaultReason(fault, listen, kFile));
  }
  // Filled in last, so that each source shows the value left after all layers. Row i of kKeys
  // belongs to source i.
  for (size_t i = 0; i < verdict.sources.size(); ++i) {
    verdict.sources[i].value = ValueOf(kKeys[i], verdict.settings);
  }
  return verdict;
}

std::string SettingsFileText(const SettingOverrides& settings) {
  std::string text =
      "; The site's settings of the web service, written by cardlink autostart on.\n";
  for (const auto& setting : settings) text += setting.first + " = " + setting.second + "\n";
  return text;
}

Status WriteSettingsFile(const std::string& path, const std::string& text) {
  std::error_code failed;
  // The error is not looked at here: if the folder could not be made, opening the file fails and
  // the check below reports it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), failed);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the check because buffered text may reach the disk only now; a full disk would
  // show no earlier.
  out.close();
  if (!out) return Status::IoError(Say(Text::kErrorCannotWrite, {path}));
  return Status::Ok();
}

// Gives an empty string for a name that is no key, which no real source has.
std::string SettingFrom(const SettingsVerdict& verdict, const std::string& key) {
  for (const SettingSource& source : verdict.sources) {
    if (source.key == key) return source.from;
  }
  return std::string();
}

// The entries point at the table's string literals, so they stay valid for the whole run.
std::vector<SettingKeyHelp> SettingKeys() {
  std::vector<SettingKeyHelp> keys;
  for (const Key& key : kKeys) {
    const char* userFile = "";
    // Puts in words what Widens enforces; the two must change together.
    switch (key.userRule) {
      case UserRule::kFree:
        userFile = "sets it";
        break;
      case UserRule::kSubset:
        userFile = "only origins of the site's list";
        break;
      case UserRule::kNoMore:
        userFile = "no more days than the site's";
        break;
      case UserRule::kOnlyOn:
        userFile = "on only";
        break;
      case UserRule::kSiteOnly:
        userFile = "cannot set it";
        break;
    }
    keys.push_back({key.name, key.value, key.defaultValue, key.example, key.help, userFile});
  }
  return keys;
}

namespace {

// Building a std::string from a null pointer is undefined, hence the test. An unset variable and
// an empty one look the same to callers.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::string SiteSettingsFile() {
#if defined(_WIN32)
  const std::string data = Environment("ProgramData");
  return (data.empty() ? std::string("C:\\ProgramData") : data) + "\\cardlink\\serve.ini";
#else
  // Named where it is: the Debian package's program folder links config to /etc/cardlink.
  std::error_code error;
  // The weak form is used because it resolves links in the part of the path that exists and
  // accepts a rest that does not.
  const std::filesystem::path config =
      std::filesystem::weakly_canonical(ProgramFolder() + "/config", error);
  return (error ? ProgramFolder() + "/config" : config.string()) + "/serve.ini";
#endif
}

std::string UserSettingsFile() {
#if defined(_WIN32)
  // Without the variable there is no place to name. The empty path makes ReadSettingsFile report
  // the file as absent.
  const std::string appData = Environment("APPDATA");
  return appData.empty() ? std::string() : appData + "\\cardlink\\serve.ini";
#else
  const std::string config = Environment("XDG_CONFIG_HOME");
  // A relative path is passed over, as the XDG base directory rules ask; it would depend on the
  // folder the service was started in.
  if (!config.empty() && config[0] == '/') return config + "/cardlink/serve.ini";
  const std::string home = Environment("HOME");
  return home.empty() ? std::string() : home + "/.config/cardlink/serve.ini";
#endif
}

SettingsFile ReadSettingsFile(const std::string& path) {
  SettingsFile file;
  file.path = path;
  std::error_code error;
  if (path.empty() || !std::filesystem::exists(path, error)) return file;
  // A file that is there counts, read or not: a site's file the service cannot read must not
  // leave it on the defaults.
  file.present = true;
  std::ifstream in(path, std::ios::binary);
  // The stream alone is not enough: on Linux a directory can be opened for reading, and only
  // reading from it fails.
  if (!std::filesystem::is_regular_file(path, error) || !in) {
    file.unreadable = path + ": the settings file cannot be read";
    return file;
  }
  // An empty file puts `text` in a failed state, as no character was copied, but str() still gives
  // the empty string that is wanted.
  std::ostringstream text;
  text << in.rdbuf();
  file.text = text.str();
  return file;
}

}  // namespace cardlink
