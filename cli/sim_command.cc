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

std::string NoStandinReason() {
  return "the simulated reader's core " + ProgramFolder() + "/" + kSimCoreFile +
         " is not in the program folder, so no scenario can be checked";
}

// Checks a scenario file with the stand-in's own parser. False with the reason; *checked false
// when the core is not there.
bool CheckWithStandin(const std::string& path, std::string* reason, bool* checked) {
  auto check = StandinFunction<int (*)(const char*, char*, int)>("sdtsim_CheckScenarioFile");
  *checked = check != nullptr;
  if (check == nullptr) {
    *reason = NoStandinReason();
    return false;
  }
  char error[1024] = {0};
  bool usable = check(path.c_str(), error, sizeof error) == 1;
  *reason = error;
  return usable;
}

// Whether the stand-in takes `value` for `key` in `section`, as it would in sim.ini; false with
// its reason (or the core's absence) in *wrong.
bool StandinTakes(const char* section, const char* key, const std::string& value,
                  std::string* wrong) {
  auto check = StandinFunction<int (*)(const char*, const char*, const char*, char*, int)>(
      "sdtsim_CheckScenarioValue");
  if (check == nullptr) {
    *wrong = NoStandinReason();
    return false;
  }
  char error[1024] = {0};
  const bool taken = check(section, key, value.c_str(), error, sizeof error) == 1;
  *wrong = error;
  return taken;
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
  std::string problem;
  bool checked = false;
  bool usable = !scenario.exists() || CheckWithStandin(scenario.path(), &problem, &checked);
  if (json) {
    PrintJson({{"file", scenario.path()},
               {"exists", scenario.exists()},
               {"usable", usable},
               {"problem", problem},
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
  if (!usable) {
    PrintWarning(problem + (checked ? "; the simulated reader answers as a broken reader (no "
                                      "port opens)"
                                    : ""));
  }
}

// An argument that would end up as more than one value in the file: a line break or another
// control character.
bool HasControlCharacter(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    for (char c : arg) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
  }
  return false;
}

// An action of `cardlink sim`: its name, its forms, and what it does. `set` changes the
// scenario, which is saved only once the stand-in's own parser has taken it; `run` does the
// whole action. `set` is false when the values fit none of the forms, with what is wrong in
// *wrong (empty: the forms say it).
struct SimAction {
  const char* name;
  std::vector<std::string> forms;
  std::string note;  // what a word of the forms stands for, in the help and the errors
  bool (*set)(const std::vector<std::string>& values, SimScenario* scenario, std::string* wrong);
  int (*run)(const ToolOptions& options, const SimScenario& scenario);
};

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
       [](const std::vector<std::string>& values, SimScenario* scenario, std::string* wrong) {
         const bool withNumber = values.size() == 2 && values[0] == "ic";
         if (!(values.size() == 1 || withNumber) ||
             !StandinTakes("card", "sample", values[0], wrong) ||
             (withNumber && !StandinTakes("card", "ic-number", values[1], wrong))) {
           return false;
         }
         scenario->Unset("card", "file");
         scenario->Unset("card", "ic-number");
         scenario->Set("card", "sample", values[0]);
         if (withNumber) scenario->Set("card", "ic-number", values[1]);
         return true;
       },
       nullptr},
      {"card-file",
       {"card-file PATH"},
       "",
       [](const std::vector<std::string>& values, SimScenario* scenario, std::string* wrong) {
         if (values.size() != 1) return false;
         std::string path = Absolute(values[0]);
         if (access(path.c_str(), R_OK) != 0) {
           *wrong = "cannot read " + path;
           return false;
         }
         scenario->Unset("card", "sample");
         scenario->Set("card", "file", path);
         return true;
       },
       nullptr},
      {"port",
       {"port 1..16|1001..1016|none"},
       "",
       [](const std::vector<std::string>& values, SimScenario* scenario, std::string* wrong) {
         if (values.size() != 1 || !StandinTakes("reader", "port", values[0], wrong)) return false;
         scenario->Set("reader", "port", values[0]);
         return true;
       },
       nullptr},
      {"inject",
       {"inject ENTRY CODE [TIMES]", "inject none"},
       "ENTRY: SDT_OpenPort ... GetBmp",
       [](const std::vector<std::string>& values, SimScenario* scenario, std::string* wrong) {
         if (values.size() == 1 && values[0] == "none") {
           scenario->RemoveSections("inject");
           return true;
         }
         if (values.size() < 2 || values.size() > 3) return false;
         // Each value that is wrong is named, with what it may be, as the stand-in says it.
         const std::string times = values.size() == 3 ? values[2] : "1";
         if (!StandinTakes("inject", "entry", values[0], wrong) ||
             !StandinTakes("inject", "code", values[1], wrong) ||
             !StandinTakes("inject", "times", times, wrong)) {
           return false;
         }
         scenario->AppendSection("inject",
                                 {{"entry", values[0]}, {"code", values[1]}, {"times", times}});
         return true;
       },
       nullptr},
      {"latency",
       {"latency 0..60000"},
       "",
       [](const std::vector<std::string>& values, SimScenario* scenario, std::string* wrong) {
         if (values.size() != 1 || !StandinTakes("timing", "latency-ms", values[0], wrong)) {
           return false;
         }
         scenario->Set("timing", "latency-ms", values[0]);
         return true;
       },
       nullptr},
      {"serial",
       {"serial on|off"},
       "",
       [](const std::vector<std::string>& values, SimScenario* scenario, std::string*) {
         if (values.size() != 1 || (values[0] != "on" && values[0] != "off")) return false;
         scenario->Set("serial", "virtual", values[0] == "on" ? "1" : "0");
         return true;
       },
       nullptr},
      {"reset",
       {"reset"},
       "",
       nullptr,
       [](const ToolOptions& options, const SimScenario& scenario) {
         std::string error;
         if (!scenario.Remove(&error)) {
           PrintError(error);
           return static_cast<int>(kExitFailed);
         }
         SimScenario cleared(scenario.path());
         cleared.Load();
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

// Saves the changed scenario once the stand-in's own parser has taken it, so that a read never
// meets a file the stand-in cannot use, and shows it.
int SaveChecked(const ToolOptions& options, const std::string& action,
                const SimScenario& scenario) {
  std::string error;
  std::string candidate = scenario.path() + ".new";
  if (!scenario.SaveTo(candidate, &error)) {
    PrintError(error);
    return kExitFailed;
  }
  bool checked = false;
  if (!CheckWithStandin(candidate, &error, &checked)) {
    std::remove(candidate.c_str());
    // The reason names the candidate; the user knows the file as sim.ini.
    for (size_t at; (at = error.find(candidate)) != std::string::npos;) {
      error.replace(at, candidate.size(), scenario.path());
    }
    if (!checked) {
      PrintError(error);
      return kExitFailed;
    }
    return UsageError(options, "sim " + action + " refused: " + error);
  }
  // std::filesystem::rename replaces the old file on Windows too (std::rename does not).
  std::error_code renamed;
  std::filesystem::rename(candidate, scenario.path(), renamed);
  if (renamed) {
    error = "cannot replace " + scenario.path() + ": " + renamed.message();
    std::remove(candidate.c_str());
    PrintError(error);
    return kExitFailed;
  }
  SimScenario saved(scenario.path());
  saved.Load();
  Show(saved, options.json);
  return kExitOk;
}

}  // namespace

std::string SimActionsHelp() {
  std::string text;
  for (const SimAction& action : SimActions()) {
    text += (text.empty() ? "  " : "\n  ") + Joined(action.forms, ", ") +
            (action.note.empty() ? "" : "  (" + action.note + ")");
  }
  return text;
}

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
  if (!scenario.Load()) {
    return UsageError(options, "cannot read " + scenario.path() + ": " + scenario.load_error());
  }
  if (HasControlCharacter(values)) {
    return UsageError(options, "sim " + action +
                                   ": a value holds a line break or another "
                                   "control character");
  }
  for (const SimAction& row : SimActions()) {
    if (action != row.name) continue;
    if (row.run != nullptr) return row.run(options, scenario);
    std::string wrong;
    if (!row.set(values, &scenario, &wrong)) {
      return UsageError(options, "sim " + action + " takes: " + Joined(row.forms, ", or ") +
                                     (row.note.empty() ? "" : "  (" + row.note + ")") +
                                     (wrong.empty() ? "" : "; " + wrong));
    }
    return SaveChecked(options, action, scenario);
  }
  return UsageError(options, "'" + action + "' is not a sim action");
}

}  // namespace cardlink
