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
  return IHardware::IsDeviceDirName(dir)
             ? std::string()
             : "a device directory is a plain name under hardware/: not empty, no separator, "
               "no .., no dot or space at its end";
}

int RunHelp(CommandLine& line) {
  const std::string topic = line.words.empty() ? std::string() : line.words[0];
  bool known = false;
  for (const CommandDeclaration& command : Commands()) {
    known = known || topic == command.name;
  }
  if (!topic.empty() && !known) return UsageError(line.tool, "'" + topic + "' is not a command");
  std::fputs(line.help(topic).c_str(), stdout);
  return kExitOk;
}

}  // namespace

const std::vector<OptionDeclaration>& SharedOptions(Shared which) {
  const OptionDeclaration json = FlagOption("--json", "print one JSON document on stdout",
                                            [](CommandLine* c) { return &c->tool.json; });
  const OptionDeclaration answer = ChoiceOption(
      "--answer", {"yes", "no"},
      "answer to the yes/no questions of a failed initialisation (default: no, without "
      "asking)",
      [](CommandLine* c) { return &c->tool.answer; });
  // In the order of the help: the reader's files and folders, then the output, then --answer.
  auto options = [&](bool withJson, bool withAnswer) {
    std::vector<OptionDeclaration> shared = {
        TextOption(
            "--device-dir", "NAME", "device directory of the reader under hardware/ (default sdt)",
            [](CommandLine* c) { return &c->tool.deviceDir; }, CheckDeviceDir),
        TextOption("--config", "FILE",
                   "device configuration file (default hardware/<device dir>/device.ini)",
                   [](CommandLine* c) { return &c->tool.configFile; }),
        TextOption(
            "--lang", "NAME|FILE",
            "the operator's language: a catalogue of the program folder's lang/ (zh_CN, en), or "
            "a file given with its path (./fr.ini); default: the locale, else zh_CN",
            [](CommandLine* c) { return &c->tool.lang; }),
        TextOption(
            "--workdir", "DIR",
            "folder to work in: the module writes zp.wlt, photo.bmp and img/ there and reads "
            "config/hardware.ini from it (default: the current folder)",
            [](CommandLine* c) { return &c->tool.workdir; }),
    };
    if (withJson) shared.push_back(json);
    shared.push_back(FlagOption("--trace", "turn the module's trace on and show its lines",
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
       "initialise the reader, read a card, terminate",
       Shared::kAll,
       ExitCodeTable,
       {
           NumberOption("--type", "N",
                        "card type to ask for, {range} (default 1, the identity card)",
                        kCardTypeRange, [](CommandLine* c) { return &c->tool.type; }),
           FlagOption(
               "--prompt-error",
               "let readCard show its own failure notices too (the identity read's show always)",
               [](CommandLine* c) { return &c->tool.promptError; }),
           NumberOption(
               "--read-sn", "N",
               "serial-number option of readCard, {range}: units 1 read, 2 require the serial "
               "number; tens 1 read an IC card's number when no identity card was read "
               "(default 0; needs [common] openinif=1)",
               kReadSnRange, [](CommandLine* c) { return &c->tool.readSN; }),
           NumberOption(
               "--repeat", "N",
               "number of reads, {range} (with --watch: the number of cards to wait for, 0 "
               "no limit)",
               {0, 1000000}, [](CommandLine* c) { return &c->tool.repeat; }),
           FlagOption(
               "--watch",
               "wait for cards, polling the reader, until --repeat cards were read or Ctrl-C",
               [](CommandLine* c) { return &c->tool.watch; }),
           NumberOption("--interval", "MS", "pause between polls in ms, {range} (default 1000)",
                        {0, 600000}, [](CommandLine* c) { return &c->tool.intervalMs; }),
       },
       {},
       "",
       [](CommandLine& line) { return RunRead(line.tool); }},
      {"check",
       "initialise the reader and check its health",
       Shared::kAll,
       ExitCodeTable,
       {},
       {},
       "",
       [](CommandLine& line) { return RunCheck(line.tool); }},
      {"config",
       "every setting the module reads, with its file and value, and what is wrong",
       Shared::kWithoutAnswer,
       ExitCodeTable,
       {},
       {},
       "",
       [](CommandLine& line) { return RunConfig(line.tool); }},
      {"info",
       "type, name, card types and build of the module",
       Shared::kWithoutAnswer,
       ExitCodeTable,
       {},
       {},
       "",
       [](CommandLine& line) { return RunInfo(line.tool); }},
      {"serve",
       "serve web pages on this machine: the HTTP API and a page of its own, until Ctrl-C, "
       "SIGTERM or SIGHUP; its settings files (the site's, the user's) give what no option "
       "sets",
       // The service prints no document: its log is lines on stderr, its documents go over
       // HTTP.
       Shared::kWithoutJson,
       ServeExitCodeTable,
       {
           TextOption("--listen", "ADDRESS:PORT",
                      "ADDRESS:PORT to listen on (default 127.0.0.1:18089; loopback only)",
                      [](CommandLine* c) { return &c->serve.listen; }),
           FlagOption("--allow-remote", "UNSAFE: let --listen name an address other machines reach",
                      [](CommandLine* c) { return &c->serve.allowRemote; }),
           RepeatedOption(
               "--allow-origin", "ORIGIN",
               "an origin (scheme://host[:port]) whose pages may use the API; repeatable",
               [](CommandLine* c) { return &c->serve.allowOrigins; }),
           NumberOption("--interval", "MS",
                        "pause between polls while pages listen, in ms, {range} (default 100)",
                        {0, 600000}, [](CommandLine* c) { return &c->serve.intervalMs; }),
           NumberOption("--max-clients", "N",
                        "event-stream listeners at a time, {range} (default 8)", {1, 64},
                        [](CommandLine* c) { return &c->serve.maxEventClients; }),
           NumberOption("--keep-photos", "DAYS",
                        "days to keep the photos of the service's reads, {range} (default 0: "
                        "removed once each read is answered)",
                        {0, 3650}, [](CommandLine* c) { return &c->serve.keepPhotoDays; }),
           ChoiceOption("--audit", {"on", "off"},
                        "one log line for each read: time, origin, card kind, masked number, "
                        "outcome (default on)",
                        [](CommandLine* c) { return &c->serve.audit; }),
       },
       {},
       "",
       [](CommandLine& line) {
         const ToolOptions& tool = line.tool;
         return RunServe(tool, line.serve,
                         [&tool](const std::string& reason) { return UsageError(tool, reason); });
       }},
      {"sim",
       "choose what the simulated reader holds for the next read:\n" + SimActionsHelp(),
       Shared::kWithoutAnswer,
       ExitCodeTable,
       {},
       {{"action", "what to set", true, false}, {"args", "its values", false, true}},
       SimActionsUsage(),
       [](CommandLine& line) { return RunSim(line.tool, line.words); }},
      {"autostart",
       "start the web service (serve) at each logon of this user: on, off, or status (the "
       "default); Windows, where the Linux package has its systemd user unit",
       Shared::kWithoutAnswer,
       ExitCodeTable,
       {},
       {{"action", "on, off or status", false, false}},
       "[on|off|status]",
       [](CommandLine& line) {
         return RunAutostart(line.tool, line.words.empty() ? "status" : line.words[0]);
       }},
      {"help",
       "show the help of the tool or of a command",
       Shared::kNone,
       nullptr,
       {},
       {{"command", "the command", false, false}},
       "",
       RunHelp},
  };
  return commands;
}

}  // namespace cardlink
