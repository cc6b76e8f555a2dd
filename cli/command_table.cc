// The commands of the tool and their options: one row per command. The parser, the usage lines
// and the help are made from these rows (cli/command_line.cc).
#include <cstdio>

#include "cli/autostart.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "host/hardware.h"
#include "serve/serve_command.h"

namespace cardlink {
namespace {

std::string CheckDeviceDir(const std::string& dir) {
  return IHardware::IsDeviceDirName(dir) ? std::string() : Say(Text::kUsageDeviceDir);
}

int RunHelp(CommandLine& line) {
  const std::string topic = line.words.empty() ? std::string() : line.words[0];
  bool known = false;
  for (const CommandDeclaration& command : Commands()) {
    known = known || topic == command.name;
  }
  if (!topic.empty() && !known) return UsageError(line.tool, Say(Text::kUsageNotACommand, {topic}));
  std::fputs(line.help(topic).c_str(), stdout);
  return kExitOk;
}

// The service's options, which `autostart on` takes too (it writes them to the site's settings
// file for the service it starts).
std::vector<OptionDeclaration> ServeOptionDeclarations() {
  return {
      TextOption("--listen", "ADDRESS:PORT", Text::kHelpServeListen,
                 [](CommandLine* c) { return &c->serve.listen; }),
      FlagOption("--allow-remote", Text::kHelpServeAllowRemote,
                 [](CommandLine* c) { return &c->serve.allowRemote; }),
      RepeatedOption("--allow-origin", "ORIGIN", Text::kHelpServeAllowOrigin,
                     [](CommandLine* c) { return &c->serve.allowOrigins; }),
      NumberOption("--interval", "MS", Text::kHelpServeInterval, {0, 600000},
                   [](CommandLine* c) { return &c->serve.intervalMs; }),
      NumberOption("--max-clients", "N", Text::kHelpServeMaxClients, {1, 64},
                   [](CommandLine* c) { return &c->serve.maxEventClients; }),
      NumberOption("--keep-photos", "DAYS", Text::kHelpServeKeepPhotos, {0, 3650},
                   [](CommandLine* c) { return &c->serve.keepPhotoDays; }),
      ChoiceOption("--audit", {"on", "off"}, Text::kHelpServeAudit,
                   [](CommandLine* c) { return &c->serve.audit; }),
  };
}

}  // namespace

const std::vector<OptionDeclaration>& SharedOptions(Shared which) {
  const OptionDeclaration json =
      FlagOption("--json", Text::kHelpOptionJson, [](CommandLine* c) { return &c->tool.json; });
  const OptionDeclaration answer = ChoiceOption("--answer", {"yes", "no"}, Text::kHelpOptionAnswer,
                                                [](CommandLine* c) { return &c->tool.answer; });
  // In the order of the help: the reader's files and folders, then the output, then --answer.
  auto options = [&](bool withJson, bool withAnswer) {
    std::vector<OptionDeclaration> shared = {
        TextOption(
            "--device-dir", "NAME", Text::kHelpOptionDeviceDir,
            [](CommandLine* c) { return &c->tool.deviceDir; }, CheckDeviceDir),
        TextOption("--config", "FILE", Text::kHelpOptionConfig,
                   [](CommandLine* c) { return &c->tool.configFile; }),
        TextOption("--lang", "NAME|FILE", Text::kHelpOptionLang,
                   [](CommandLine* c) { return &c->tool.lang; }),
        TextOption("--workdir", "DIR", Text::kHelpOptionWorkdir,
                   [](CommandLine* c) { return &c->tool.workdir; }),
    };
    if (withJson) shared.push_back(json);
    shared.push_back(FlagOption("--trace", Text::kHelpOptionTrace,
                                [](CommandLine* c) { return &c->tool.trace; }));
    if (withAnswer) shared.push_back(answer);
    return shared;
  };
  static const std::vector<OptionDeclaration> all = options(true, true);
  static const std::vector<OptionDeclaration> withoutAnswer = options(true, false);
  static const std::vector<OptionDeclaration> withoutJson = options(false, true);
  static const std::vector<OptionDeclaration> none;
  switch (which) {
    case Shared::kAll:
      return all;
    case Shared::kWithoutAnswer:
      return withoutAnswer;
    case Shared::kWithoutJson:
      return withoutJson;
    case Shared::kNone:
      break;
  }
  return none;
}

const std::vector<CommandDeclaration>& Commands() {
  static const std::vector<CommandDeclaration> commands = {
      {"read",
       Text::kHelpRead,
       Shared::kAll,
       ExitCodeTable,
       {
           NumberOption("--type", "N", Text::kHelpReadType, kCardTypeRange,
                        [](CommandLine* c) { return &c->tool.type; }),
           FlagOption("--prompt-error", Text::kHelpReadPromptError,
                      [](CommandLine* c) { return &c->tool.promptError; }),
           NumberOption("--read-sn", "N", Text::kHelpReadSn, kReadSnRange,
                        [](CommandLine* c) { return &c->tool.readSN; }),
           NumberOption("--repeat", "N", Text::kHelpReadRepeat, {0, 1000000},
                        [](CommandLine* c) { return &c->tool.repeat; }),
           FlagOption("--watch", Text::kHelpReadWatch,
                      [](CommandLine* c) { return &c->tool.watch; }),
           NumberOption("--interval", "MS", Text::kHelpReadInterval, {0, 600000},
                        [](CommandLine* c) { return &c->tool.intervalMs; }),
       },
       {},
       "",
       [](CommandLine& line) { return RunRead(line.tool); }},
      {"check",
       Text::kHelpCheck,
       Shared::kAll,
       ExitCodeTable,
       {},
       {},
       "",
       [](CommandLine& line) { return RunCheck(line.tool); }},
      {"config",
       Text::kHelpConfig,
       Shared::kWithoutAnswer,
       ExitCodeTable,
       {},
       {},
       "",
       [](CommandLine& line) { return RunConfig(line.tool); }},
      {"info",
       Text::kHelpInfo,
       Shared::kWithoutAnswer,
       ExitCodeTable,
       {},
       {},
       "",
       [](CommandLine& line) { return RunInfo(line.tool); }},
      {"serve",
       Text::kHelpServe,
       // The service prints no document: its log is lines on stderr, its documents go over
       // HTTP.
       Shared::kWithoutJson,
       ServeExitCodeTable,
       ServeOptionDeclarations(),
       {},
       "",
       [](CommandLine& line) {
         const ToolOptions& tool = line.tool;
         return RunServe(tool, line.serve,
                         [&tool](const std::string& reason) { return UsageError(tool, reason); });
       }},
      {"sim",
       Text::kHelpSim,
       Shared::kWithoutAnswer,
       ExitCodeTable,
       {},
       {{"action", Text::kHelpSimAction, true, false}, {"args", Text::kHelpSimArgs, false, true}},
       SimActionsUsage(),
       [](CommandLine& line) { return RunSim(line.tool, line.words); },
       SimActionsHelp},
      {"autostart",
       Text::kHelpAutostart,
       Shared::kWithoutAnswer,
       ExitCodeTable,
       ServeOptionDeclarations(),
       {{"action", Text::kHelpAutostartAction, false, false}},
       "[on|off|status]",
       [](CommandLine& line) {
         return RunAutostart(line.tool, line.serve, line.words.empty() ? "status" : line.words[0]);
       }},
      {"help",
       Text::kHelpHelp,
       Shared::kNone,
       nullptr,
       {},
       {{"command", Text::kHelpHelpCommand, false, false}},
       "",
       RunHelp},
  };
  return commands;
}

}  // namespace cardlink
