// `cardlink sim`: chooses what the simulated reader holds for the next read.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

bool ParseInt(const std::string& text, long min, long max, long* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < min || parsed > max) return false;
  *value = static_cast<long>(parsed);
  return true;
}

bool IsPort(long port) { return (port >= 1 && port <= 16) || (port >= 1001 && port <= 1016); }

// The file name of the simulation core on this platform (libsdtsim.so, libsdtsim.dll).
constexpr char kSimCoreFile[] = CARDLINK_SIM_FILE;

// Checks a scenario file with the stand-in's own parser, from the simulation core of the
// program folder. False with the reason; *checked false when the core is not there.
bool CheckWithStandin(const std::string& path, std::string* reason, bool* checked) {
  using CheckFunction = int (*)(const char*, char*, int);
  static HMODULE core = LoadLibraryA((ProgramFolder() + "/" + kSimCoreFile).c_str());
  FARPROC symbol = core != nullptr ? GetProcAddress(core, "sdtsim_CheckScenarioFile") : nullptr;
  *checked = symbol != nullptr;
  if (symbol == nullptr) {
    *reason = "the simulated reader's core " + ProgramFolder() + "/" + kSimCoreFile +
              " is not in the program folder, so no scenario can be checked";
    return false;
  }
  char error[1024] = {0};
  auto check = reinterpret_cast<CheckFunction>(reinterpret_cast<void*>(symbol));
  bool usable = check(path.c_str(), error, sizeof error) == 1;
  *reason = error;
  return usable;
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

}  // namespace

int RunSim(const ToolOptions& options, const std::string& action,
           const std::vector<std::string>& args) {
  std::string folder = ProgramFolder() + "/hardware/" + options.deviceDir;
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return UsageError(options, "no device folder " + folder);
  }
  SimScenario scenario(folder + "/sim.ini");
  if (!scenario.Load()) {
    return UsageError(options, "cannot read " + scenario.path() + ": " + scenario.load_error());
  }
  if (HasControlCharacter(args)) {
    return UsageError(options, "sim " + action +
                                   ": a value holds a line break or another "
                                   "control character");
  }
  auto count = [&](size_t least, size_t most) {
    return args.size() >= least && args.size() <= most;
  };
  auto usage = [&](const std::string& form) {
    return UsageError(options, "sim " + action + " takes: " + form);
  };
  std::string error;

  if (action == "show") {
    Show(scenario, options.json);
    return kExitOk;
  }
  if (action == "reset") {
    if (!scenario.Remove(&error)) {
      PrintError(error);
      return kExitFailed;
    }
    SimScenario cleared(scenario.path());
    cleared.Load();
    Show(cleared, options.json);
    return kExitOk;
  }
  if (action == "card") {
    bool known = false;
    for (const std::string& name : SampleCardNames()) {
      known = known || (!args.empty() && args[0] == name);
    }
    long icNumber = 0;
    bool withNumber = args.size() == 2 && args[0] == "ic";
    if (!known || !(count(1, 1) || withNumber) ||
        (withNumber && !ParseInt(args[1], 0, 4294967295L, &icNumber))) {
      return usage(
          "card default|no-additional|long-term|permit|foreign-2017|foreign-2023|none, or card "
          "ic [NUMBER]");
    }
    scenario.Unset("card", "file");
    scenario.Unset("card", "ic-number");
    scenario.Set("card", "sample", args[0]);
    if (withNumber) scenario.Set("card", "ic-number", std::to_string(icNumber));
  } else if (action == "card-file") {
    if (!count(1, 1)) return usage("card-file PATH");
    std::string path = Absolute(args[0]);
    if (access(path.c_str(), R_OK) != 0) return UsageError(options, "cannot read " + path);
    scenario.Unset("card", "sample");
    scenario.Set("card", "file", path);
  } else if (action == "port") {
    long port = 0;
    if (!count(1, 1) ||
        (args[0] != "none" && !(ParseInt(args[0], 1, 1016, &port) && IsPort(port)))) {
      return usage("port 1..16|1001..1016|none");
    }
    scenario.Set("reader", "port", args[0]);
  } else if (action == "inject") {
    if (count(1, 1) && args[0] == "none") {
      scenario.RemoveSections("inject");
    } else {
      long code = 0;
      long times = 1;
      const std::string form =
          "inject ENTRY CODE [TIMES]  (ENTRY: SDT_OpenPort ... GetBmp), or inject none";
      if (!count(2, 3)) return usage(form);
      // Each value that is wrong is named, with what it may be.
      if (!IsVendorEntryName(args[0])) {
        return usage(form + "; '" + args[0] + "' is not an entry of the vendor's libraries");
      }
      if (!ParseInt(args[1], -2147483647L - 1, 2147483647L, &code)) {
        return usage(form + "; CODE is a whole number of 32 bits, not '" + args[1] + "'");
      }
      if (args.size() == 3 && !ParseInt(args[2], 1, 1000000, &times)) {
        return usage(form + "; TIMES is a whole number 1..1000000, not '" + args[2] + "'");
      }
      scenario.AppendSection(
          "inject",
          {{"entry", args[0]}, {"code", std::to_string(code)}, {"times", std::to_string(times)}});
    }
  } else if (action == "latency") {
    long ms = 0;
    if (!count(1, 1) || !ParseInt(args[0], 0, 60000, &ms)) return usage("latency 0..60000");
    scenario.Set("timing", "latency-ms", std::to_string(ms));
  } else if (action == "serial") {
    if (!count(1, 1) || (args[0] != "on" && args[0] != "off")) return usage("serial on|off");
    scenario.Set("serial", "virtual", args[0] == "on" ? "1" : "0");
  } else {
    return UsageError(options, "'" + action + "' is not a sim action");
  }
  // The new scenario is checked by the stand-in's own parser before it replaces the old one,
  // so that a read never meets a file the stand-in cannot use.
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

}  // namespace cardlink
