// cardlink: reads identity cards with the cardlink_SDT plug-in, standing where a host
// application stands. See README.md.
//
//   cardlink read [--json] [--trace] [--prompt-error] [--read-sn N] [--type N] [--repeat N]
//                 [--watch] [--answer yes|no] [--lang FILE] [--config FILE] [--workdir DIR]
//   cardlink check | info
//   cardlink serve [--listen 127.0.0.1:PORT [--allow-remote]] [--allow-origin ORIGIN]...
//   cardlink sim card|card-file|port|inject|latency|serial|reset|show ...
//
// Exit codes: 0 read succeeded, 1 read failed, 2 usage error, 3 initialisation failed.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "serve/serve_command.h"
#include "tools/commands.h"

// Declares the command line, parses it and hands over to one command, whose return value becomes
// the exit code. The options are bound to the local variables by reference, so parsing fills them
// directly and one that is not given keeps its default.
int main(int argc, char** argv) {
  // Lines on stdout and stderr stay in order when both go to one place.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  cardlink::ToolOptions options;
  CLI::App app{
      "cardlink: reads second-generation identity cards through the cardlink_SDT "
      "plug-in module"};
  // Exactly one command must be given; the dispatch at the end relies on this.
  app.require_subcommand(1);
  app.fallthrough();

  app.add_option("--device-dir", options.deviceDir,
                 "device directory of the reader under hardware/ (default sdt)");
  app.add_option("--config", options.configFile,
                 "device configuration file (default hardware/<device dir>/device.ini)");
  app.add_option("--lang", options.lang,
                 "translation catalogue: a file, or en / zh_CN from the lang folder");
  app.add_option("--workdir", options.workdir,
                 "folder to work in: the module writes zp.wlt, photo.bmp and img/ there and "
                 "reads config/hardware.ini from it (default: the current folder)");
  app.add_flag("--json", options.json, "print one JSON document on stdout");
  app.add_flag("--trace", options.trace, "turn the module's trace on and show its lines");
  // Any other word is a parse error, so PrepareHost has to tell apart only yes, no and empty.
  app.add_option("--answer", options.answer,
                 "answer to the yes/no questions (default: ask on a terminal, else no)")
      ->check(CLI::IsMember({"yes", "no"}));

  CLI::App* read = app.add_subcommand("read", "initialise the reader, read a card, terminate");
  read->add_option("--type", options.type, "card type to ask for (default 1)");
  read->add_flag("--prompt-error", options.promptError, "let the reader show its failure notices");
  read->add_option("--read-sn", options.readSN,
                   "serial-number option of readCard: units 1 read, 2 require; tens: read an IC "
                   "card number when no identity card was read (default 0)");
  // Zero is allowed: with --watch it sets no limit, and without it RunRead still reads once.
  read->add_option("--repeat", options.repeat, "number of reads (with --watch: cards to wait for)")
      ->check(CLI::NonNegativeNumber);
  read->add_flag("--watch", options.watch, "wait for cards, polling the reader, until Ctrl-C");
  read->add_option("--interval", options.intervalMs, "pause between polls in ms (default 1000)")
      ->check(CLI::Range(0, 600000));

  CLI::App* check = app.add_subcommand("check", "initialise the reader and check its health");
  CLI::App* info = app.add_subcommand("info", "type, name, card types and build of the module");

  // Kept apart from ToolOptions: serve has an --interval of its own, with another default than
  // that of read.
  cardlink::ServeOptions serveOptions;
  CLI::App* serve = app.add_subcommand(
      "serve",
      "serve web pages on this machine: the HTTP API and a page of its own, until "
      "Ctrl-C or SIGTERM");
  serve->add_option("--listen", serveOptions.listen,
                    "ADDRESS:PORT to listen on (default 127.0.0.1:18089; loopback only)");
  serve->add_flag("--allow-remote", serveOptions.allowRemote,
                  "UNSAFE: let --listen name an address other machines reach");
  // Bound to a vector, so each use of the option adds an origin.
  serve->add_option("--allow-origin", serveOptions.allowOrigins,
                    "an origin (scheme://host[:port]) whose pages may use the API; repeatable");
  serve
      ->add_option("--interval", serveOptions.intervalMs,
                   "pause between polls while pages listen, in ms (default 100)")
      ->check(CLI::Range(0, 600000));
  serve
      ->add_option("--max-clients", serveOptions.maxEventClients,
                   "event-stream listeners at a time (default 8)")
      ->check(CLI::Range(1, 64));

  std::string simAction;
  std::vector<std::string> simArgs;
  CLI::App* sim = app.add_subcommand(
      "sim",
      "choose what the simulated reader holds for the next read:\n"
      "  card default|no-additional|long-term|permit|foreign-2017|foreign-2023|none,\n"
      "  card ic [NUMBER], card-file PATH,\n"
      "  port N|none, inject ENTRY CODE [TIMES] | inject none, latency MS,\n"
      "  serial on|off, reset, show");
  sim->add_option("action", simAction, "what to set")->required();
  // Optional, since actions such as show and reset take no values; the words go to RunSim as they
  // are.
  sim->add_option("args", simArgs, "its values");

  // An option that a command does not know is passed up to the application, so `cardlink read
  // --json` works as well as `cardlink --json read`.
  for (CLI::App* sub : {read, check, info, serve, sim}) sub->fallthrough();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // After a failed parse options.json may not have been filled in, so the raw arguments are
    // searched. With `cardlink --json --bogus` the error is then still reported as a JSON
    // document.
    bool json = false;
    for (int i = 1; i < argc; ++i) json = json || std::string(argv[i]) == "--json";
    cardlink::UsageError(json, std::string(e.what()) + " (cardlink --help shows the usage)");
    return cardlink::kExitUsage;
  }

  // A subcommand converts to true when it was on the command line.
  if (*read) return cardlink::RunRead(options);
  if (*check) return cardlink::RunCheck(options);
  if (*info) return cardlink::RunInfo(options);
  if (*serve) return cardlink::RunServe(options, serveOptions);
  // Only sim is left here, because the parser insists on one command.
  return cardlink::RunSim(options, simAction, simArgs);
}
