// `cardlink sim`: chooses what the simulated reader holds for the next read.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/sim_scenario.h"
#include "platform/windows_api.h"
#include "session/output.h"
#include "session/reader_session.h"
#include "vendor/sdtapi.h"

namespace cardlink {
namespace {

// The file name of the simulation core on this platform (libsdtsim.so, libsdtsim.dll).
constexpr char kSimCoreFile[] = CARDLINK_SIM_FILE;

// A function of the simulation core of the program folder (sim/sim.h), or null when the core
// or the function is not there. The core owns what a scenario may say: its keys, their ranges
// and the grammar of their numbers, and the sample cards' names.
template <typename Function>
Function StandinFunction(const char* name) {
  static HMODULE core = LoadLibraryA((ProgramFolder() + "/" + kSimCoreFile).c_str());
  FARPROC symbol = core != nullptr ? GetProcAddress(core, name) : nullptr;
  return symbol == nullptr ? nullptr : reinterpret_cast<Function>(reinterpret_cast<void*>(symbol));
}

// What the stand-in cannot judge when its core is not there: nothing is checked.
Status NoStandin() {
  return Status::NotFound("the simulated reader's core " + ProgramFolder() + "/" + kSimCoreFile +
                          " is not in the program folder, so no scenario can be checked");
}

// Checks a scenario file with the stand-in's own parser: ok, a refusal (invalid argument) with
// its reason, or not found when the core is not there.
Status CheckWithStandin(const std::string& path) {
  auto check = StandinFunction<int (*)(const char*, char*, int)>("sdtsim_CheckScenarioFile");
  if (check == nullptr) return NoStandin();
  char error[1024] = {0};
  if (check(path.c_str(), error, sizeof error) == 1) return Status::Ok();
  return Status::InvalidArgument(error);
}

// Whether the stand-in takes each key=value of `section`, as it would in sim.ini: ok, the first
// refusal (invalid argument) with its reason, or not found when the core is not there.
Status StandinTakes(const char* section,
                    const std::vector<std::pair<std::string, std::string>>& values) {
  auto check = StandinFunction<int (*)(const char*, const char*, const char*, char*, int)>(
      "sdtsim_CheckScenarioValue");
  if (check == nullptr) return NoStandin();
  for (const auto& [key, value] : values) {
    char error[1024] = {0};
    if (check(section, key.c_str(), value.c_str(), error, sizeof error) != 1) {
      return Status::InvalidArgument(error);
    }
  }
  return Status::Ok();
}

// The sample cards that the stand-in holds, "ic" among them; none without the core.
std::vector<std::string> SampleCardNames() {
  auto names = StandinFunction<int (*)(char*, int)>("sdtsim_SampleCardNames");
  if (names == nullptr) return {};
  std::string text(static_cast<size_t>(names(nullptr, 0)) + 1, '\0');
  text.resize(static_cast<size_t>(names(&text[0], static_cast<int>(text.size()))));
  std::vector<std::string> all;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) all.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return all;
}

void Show(const SimScenario& scenario, bool json) {
  const Status check = scenario.exists() ? CheckWithStandin(scenario.path()) : Status::Ok();
  if (json) {
    PrintJson({{"file", scenario.path()},
               {"exists", scenario.exists()},
               {"usable", check.ok()},
               {"problem", check.message()},
               {"text", scenario.exists() ? scenario.Text() : ""}});
    return;
  }
  if (!scenario.exists()) {
    std::printf("%s: none; the simulated reader is on USB port 1001 with the default card\n",
                Printable(scenario.path()).c_str());
    return;
  }
  std::printf("%s:\n", Printable(scenario.path()).c_str());
  for (const std::string& line : scenario.Lines()) std::printf("%s\n", Printable(line).c_str());
  if (!check.ok()) {
    // The stand-in refuses the file (it is not refused when there is no core to judge it).
    const bool refused = check.code() == StatusCode::kInvalidArgument;
    PrintWarning(
        check.message() +
        (refused ? "; the simulated reader answers as a broken reader (no port opens)" : ""));
  }
}

// An argument that would end up as more than one value in the file: a line break or another
// control character.
bool HasControlCharacter(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    for (char c : arg) {
      // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61 there, fall
      // below 0x20 and make every accented path look like a control character.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
  }
  return false;
}

// An action of `cardlink sim`: its name, its forms, and what it does. `set` changes the
// scenario, which is saved only once the stand-in's own parser has taken it; `run` does the
// whole action. `set` refuses (invalid argument) values that fit none of the forms, with what
// is wrong (nothing: the forms say it); any other failure is not the values' fault.
struct SimAction {
  const char* name;
  std::vector<std::string> forms;
  std::string note;  // what a word of the forms stands for, in the help and the errors
  Status (*set)(const std::vector<std::string>& values, SimScenario* scenario);
  int (*run)(const ToolOptions& options, const SimScenario& scenario);
};

// Values that fit none of the forms, which say what is wrong.
Status NoForm() { return Status::InvalidArgument(std::string()); }

// "first..last".
std::string Range(int first, int last) {
  return std::to_string(first) + ".." + std::to_string(last);
}

// The ports `port` takes, as the vendor numbers them, or none: no reader.
std::string PortForm() {
  return "port " + Range(kSdtFirstSerialPort, kSdtLastSerialPort) + "|" +
         Range(kSdtFirstUsbPort, kSdtLastUsbPort) + "|none";
}

// The latencies `latency` takes, up to the stand-in's limit; without the core, what it counts.
std::string LatencyForm() {
  auto limit = StandinFunction<int (*)()>("sdtsim_MaxLatencyMs");
  return "latency " + (limit != nullptr ? Range(0, limit()) : std::string("MILLISECONDS"));
}

// The sample cards `card NAME` takes, as the stand-in names them.
std::string SampleNames() {
  std::string names;
  for (const std::string& name : SampleCardNames()) {
    if (name != "ic") names += (names.empty() ? "" : "|") + name;
  }
  return names.empty() ? "a sample card of the simulated reader" : names;
}

const std::vector<SimAction>& SimActions() {
  static const std::vector<SimAction> actions = {
      {"card",
       {"card NAME", "card ic [NUMBER]"},
       "NAME: " + SampleNames(),
       [](const std::vector<std::string>& values, SimScenario* scenario) {
         const bool withNumber = values.size() == 2 && values[0] == "ic";
         if (!(values.size() == 1 || withNumber)) return NoForm();
         Status taken = StandinTakes("card", {{"sample", values[0]}});
         if (taken.ok() && withNumber) taken = StandinTakes("card", {{"ic-number", values[1]}});
         if (!taken.ok()) return taken;
         scenario->Unset("card", "file");
         scenario->Unset("card", "ic-number");
         scenario->Set("card", "sample", values[0]);
         if (withNumber) scenario->Set("card", "ic-number", values[1]);
         return Status::Ok();
       },
       nullptr},
      {"card-file",
       {"card-file PATH"},
       "",
       [](const std::vector<std::string>& values, SimScenario* scenario) {
         if (values.size() != 1) return NoForm();
         std::string path = Absolute(values[0]);
         if (access(path.c_str(), R_OK) != 0) return Status::InvalidArgument("cannot read " + path);
         scenario->Unset("card", "sample");
         scenario->Set("card", "file", path);
         return Status::Ok();
       },
       nullptr},
      {"port",
       {PortForm()},
       "",
       [](const std::vector<std::string>& values, SimScenario* scenario) {
         if (values.size() != 1) return NoForm();
         const Status taken = StandinTakes("reader", {{"port", values[0]}});
         if (taken.ok()) scenario->Set("reader", "port", values[0]);
         return taken;
       },
       nullptr},
      {"inject",
       {"inject ENTRY CODE [TIMES]", "inject none"},
       "ENTRY: SDT_OpenPort ... GetBmp",
       [](const std::vector<std::string>& values, SimScenario* scenario) {
         if (values.size() == 1 && values[0] == "none") {
           scenario->RemoveSections("inject");
           return Status::Ok();
         }
         if (values.size() < 2 || values.size() > 3) return NoForm();
         // Each value that is wrong is named, with what it may be, as the stand-in says it.
         const std::string times = values.size() == 3 ? values[2] : "1";
         const std::vector<std::pair<std::string, std::string>> injection = {
             {"entry", values[0]}, {"code", values[1]}, {"times", times}};
         const Status taken = StandinTakes("inject", injection);
         if (taken.ok()) scenario->AppendSection("inject", injection);
         return taken;
       },
       nullptr},
      {"latency",
       {LatencyForm()},
       "",
       [](const std::vector<std::string>& values, SimScenario* scenario) {
         if (values.size() != 1) return NoForm();
         const Status taken = StandinTakes("timing", {{"latency-ms", values[0]}});
         if (taken.ok()) scenario->Set("timing", "latency-ms", values[0]);
         return taken;
       },
       nullptr},
      {"serial",
       {"serial on|off"},
       "",
       [](const std::vector<std::string>& values, SimScenario* scenario) {
         if (values.size() != 1 || (values[0] != "on" && values[0] != "off")) return NoForm();
         scenario->Set("serial", "virtual", values[0] == "on" ? "1" : "0");
         return Status::Ok();
       },
       nullptr},
      {"reset",
       {"reset"},
       "",
       nullptr,
       [](const ToolOptions& options, const SimScenario& scenario) {
         const Status removed = scenario.Remove();
         if (!removed.ok()) {
           PrintError(removed.message());
           return static_cast<int>(kExitFailed);
         }
         SimScenario cleared(scenario.path());
         // The file is gone: its load is the empty scenario.
         static_cast<void>(cleared.Load());
         Show(cleared, options.json);
         return static_cast<int>(kExitOk);
       }},
      {"show",
       {"show"},
       "",
       nullptr,
       [](const ToolOptions& options, const SimScenario& scenario) {
         Show(scenario, options.json);
         return static_cast<int>(kExitOk);
       }},
  };
  return actions;
}

std::string Joined(const std::vector<std::string>& parts, const std::string& between) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : between) + part;
  return text;
}

// The exit of an action that failed: a refusal of what was asked (invalid argument) is a usage
// error that says `refusal`; anything else (no core to judge it, a file that cannot be written)
// a failure of the command, which says the status's message.
int Failed(const ToolOptions& options, const Status& status, const std::string& refusal) {
  if (status.code() == StatusCode::kInvalidArgument) return UsageError(options, refusal);
  PrintError(status.message());
  return kExitFailed;
}

// Saves the changed scenario once the stand-in's own parser has taken it, so that a read never
// meets a file the stand-in cannot use, and shows it.
int SaveChecked(const ToolOptions& options, const std::string& action,
                const SimScenario& scenario) {
  std::string candidate = scenario.path() + ".new";
  const Status written = scenario.SaveTo(candidate);
  if (!written.ok()) {
    PrintError(written.message());
    return kExitFailed;
  }
  const Status check = CheckWithStandin(candidate);
  if (!check.ok()) {
    std::remove(candidate.c_str());
    // The reason names the candidate; the user knows the file as sim.ini.
    std::string reason = check.message();
    for (size_t at; (at = reason.find(candidate)) != std::string::npos;) {
      reason.replace(at, candidate.size(), scenario.path());
    }
    return Failed(options, Status::Error(check.code(), reason),
                  "sim " + action + " refused: " + reason);
  }
  // std::filesystem::rename replaces the old file on Windows too (std::rename does not).
  std::error_code renamed;
  std::filesystem::rename(candidate, scenario.path(), renamed);
  if (renamed) {
    std::remove(candidate.c_str());
    PrintError("cannot replace " + scenario.path() + ": " + renamed.message());
    return kExitFailed;
  }
  SimScenario saved(scenario.path());
  // Shown as read back; a file that cannot be read back shows as the empty scenario.
  static_cast<void>(saved.Load());
  Show(saved, options.json);
  return kExitOk;
}

}  // namespace

// One line per action, indented by two spaces and with no line break at the end, for example "
// latency 0..60000".
std::string SimActionsHelp() {
  std::string text;
  for (const SimAction& action : SimActions()) {
    text += (text.empty() ? "  " : "\n  ") + Joined(action.forms, ", ") +
            (action.note.empty() ? "" : "  (" + action.note + ")");
  }
  return text;
}

// Flattens the forms of all actions into one list, so an action with two forms, such as inject,
// gives two alternatives between the bars.
std::string SimActionsUsage() {
  std::vector<std::string> forms;
  for (const SimAction& action : SimActions()) {
    forms.insert(forms.end(), action.forms.begin(), action.forms.end());
  }
  return "(" + Joined(forms, " | ") + ")";
}

int RunSim(const ToolOptions& options, const std::vector<std::string>& words) {
  const std::string action = words.empty() ? std::string() : words[0];
  const std::vector<std::string> values(words.begin() + (words.empty() ? 0 : 1), words.end());
  std::string folder = ProgramFolder() + "/hardware/" + options.deviceDir;
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return UsageError(options, "no device folder " + folder);
  }
  SimScenario scenario(folder + "/sim.ini");
  const Status loaded = scenario.Load();
  if (!loaded.ok()) {
    return UsageError(options, "cannot read " + scenario.path() + ": " + loaded.message());
  }
  if (HasControlCharacter(values)) {
    return UsageError(options, "sim " + action +
                                   ": a value holds a line break or another "
                                   "control character");
  }
  for (const SimAction& row : SimActions()) {
    if (action != row.name) continue;
    if (row.run != nullptr) return row.run(options, scenario);
    const Status set = row.set(values, &scenario);
    if (!set.ok()) {
      const std::string& wrong = set.message();
      return Failed(options, set,
                    "sim " + action + " takes: " + Joined(row.forms, ", or ") +
                        (row.note.empty() ? "" : "  (" + row.note + ")") +
                        (wrong.empty() ? "" : "; " + wrong));
    }
    return SaveChecked(options, action, scenario);
  }
  return UsageError(options, "'" + action + "' is not a sim action");
}

}  // namespace cardlink
