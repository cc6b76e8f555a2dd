// cardlink: reads identity cards with the cardlink_SDT plug-in, standing where a host
// application stands. See README.md; `cardlink --help` lists the commands, options and exit
// codes (session/exit_codes.h).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/autostart.h"
#include "cli/commands.h"
#include "host/hardware.h"
#include "serve/serve_command.h"
#include "session/output.h"
#include "session/signals.h"

namespace {

using cardlink::ToolOptions;

// Turns the command line into one run of one command. main describes the options to CLI11, which
// stores their values in a ToolOptions that the commands share, with separate variables for what
// serve, sim, autostart and help take besides. The command word is looked up by hand before the
// parse, so that an unknown command and a parse error can both be reported through UsageError.
// After a good parse the language is set, then the chosen command runs and its result becomes the
// exit code, unless the output could not be written.
constexpr char kVersion[] = "cardlink " CARDLINK_VERSION;

// A whole number from `min` to `max`, with an error that says so in a few words.
CLI::Validator WholeNumber(long long min, long long max) {
  std::string range = std::to_string(min) + ".." + std::to_string(max);
  return CLI::Validator(
      [min, max, range](std::string& text) -> std::string {
        // Index of the first digit: 1 after a minus sign, else 0. A lone "-" then has no digits
        // left and is refused.
        size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
        // At most 12 digits, so that std::stoll below cannot overflow and throw. A plus sign, a
        // blank or a decimal point is refused as well, while leading zeros pass: "007" is 7.
        bool number = text.size() > digits && text.size() - digits <= 12 &&
                      text.find_first_not_of("0123456789", digits) == std::string::npos;
        if (number) {
          long long value = std::stoll(text);
          if (value >= min && value <= max) return std::string();
        }
        return "'" + text + "' is not a whole number " + range;
      },
      "");
}

std::string ExitCodeHelp(
    const std::vector<cardlink::ExitCodeRow>& table = cardlink::ExitCodeTable()) {
  std::string text = "Exit codes:\n";
  for (const cardlink::ExitCodeRow& row : table) {
    std::string code = row.code;
    // Pads the code to 7 columns so the meanings line up: "0" gets 6 blanks. A code of 7
    // characters or more still gets one blank.
    text +=
        "  " + code + std::string(code.size() < 7 ? 7 - code.size() : 1, ' ') + row.meaning + "\n";
  }
  return text;
}

// Options that every command takes, before or after the command's name.
void AddSharedOptions(CLI::App* app, ToolOptions* options, bool withAnswer, bool withJson = true) {
  // The app and its subcommands bind these options to the same fields, so `cardlink --trace read`
  // and `cardlink read --trace` set the same flag. `options` must outlive the parse, as CLI11
  // writes through these references.
  app->add_option("--device-dir", options->deviceDir,
                  "device directory of the reader under hardware/ (default sdt)")
      ->type_name("NAME")
      ->check([](const std::string& dir) {
        return IHardware::IsDeviceDirName(dir)
                   ? std::string()
                   : "a device directory is a plain name under hardware/: not empty, no "
                     "separator, no .., no dot or space at its end";
      });
  app->add_option("--config", options->configFile,
                  "device configuration file (default hardware/<device dir>/device.ini)")
      ->type_name("FILE");
  app->add_option("--lang", options->lang,
                  "the operator's language: a catalogue of the program folder's lang/ (zh_CN, "
                  "en), or a file given with its path (./fr.ini); default: the locale, else "
                  "zh_CN")
      ->type_name("NAME|FILE");
  app->add_option("--workdir", options->workdir,
                  "folder to work in: the module writes zp.wlt, photo.bmp and img/ there and "
                  "reads config/hardware.ini from it (default: the current folder)")
      ->type_name("DIR");
  // serve passes false, which keeps --json out of its own options; the app still takes it ahead of
  // the command's name.
  if (withJson) app->add_flag("--json", options->json, "print one JSON document on stdout");
  app->add_flag("--trace", options->trace, "turn the module's trace on and show its lines");
  if (withAnswer) {
    app->add_option("--answer", options->answer,
                    "answer to the yes/no questions of a failed initialisation (default: no, "
                    "without asking)")
        ->check(CLI::IsMember({"yes", "no"}).description(""))
        ->type_name("yes|no");
  }
  app->set_help_flag("-h,--help", "print this help and exit");
  app->set_version_flag("--version", kVersion, "print the tool's version and exit");
}

// The command named on the command line: the first word that is neither an option nor an
// option's value. Empty when there is none.
std::string CommandWord(int argc, char** argv) {
  // Each option that takes its value as a separate word must be listed here, or that value is
  // mistaken for the command. With "--type" listed, `--type 1 read` gives "read"; without it, "1".
  static const std::set<std::string> withValue = {
      "--device-dir", "--config", "--lang",     "--workdir", "--answer",       "--type",
      "--read-sn",    "--repeat", "--interval", "--listen",  "--allow-origin", "--max-clients"};
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word.size() > 1 && word[0] == '-') {
      // Skips the value too. In the form `--type=1` the whole word is not in the set, so only that
      // one word is skipped.
      if (withValue.count(word) != 0) ++i;
      continue;
    }
    return word;
  }
  return std::string();
}

// CLI11's message of a parse error, in the words of the tool's other messages.
std::string ReadableParseError(std::string message) {
  // "--type: 1 required N missing" for an option without its value.
  size_t required = message.find(": 1 required ");
  if (required != std::string::npos && message.size() > 8 &&
      message.compare(message.size() - 8, 8, " missing") == 0) {
    // 13 is the length of ": 1 required " and 8 that of " missing"; what lies between is the
    // value's type name. For "--type: 1 required N missing", `required` is 6 and the size 28, so
    // one character is taken from position 19, and the result is "--type needs a value (N)".
    std::string type = message.substr(required + 13, message.size() - 8 - required - 13);
    return message.substr(0, required) + " needs a value (" + type + ")";
  }
  // CLI11 lists the words it did not expect last first ("2 --type"): in command-line order.
  for (const std::string lead : {"The following argument was not expected: ",
                                 "The following arguments were not expected: "}) {
    if (message.compare(0, lead.size(), lead) != 0) continue;
    std::vector<std::string> words;
    std::istringstream listed(message.substr(lead.size()));
    // Inserting at the front reverses the list: "2 --type" becomes "--type 2".
    for (std::string word; listed >> word;) words.insert(words.begin(), word);
    std::string inOrder;
    for (const std::string& word : words) inOrder += (inOrder.empty() ? "" : " ") + word;
    return (words.size() == 1 ? "an argument was not expected: "
                              : "arguments were not expected: ") +
           inOrder;
  }
  // A message of any other form is passed on unchanged.
  return message;
}

}  // namespace

int main(int argc, char** argv) {
  // Lines on stdout and stderr stay in order when both go to one place.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  cardlink::InstallSignalHandlers();
  // Comes before the descriptions and help texts are built; SetUpLanguage has to wait for the
  // parse, which supplies --lang.
  cardlink::SetUpHelpLanguage();
  ToolOptions options;
  CLI::App app{
      "cardlink: reads second-generation identity cards through the cardlink_SDT plug-in "
      "module.\nRun 'cardlink COMMAND --help' for the options of a command.",
      "cardlink"};
  // Zero commands are let through the parse, so that a missing one is answered at the end of main
  // with the tool's own message. More than one is a parse error.
  app.require_subcommand(0, 1);
  app.footer(ExitCodeHelp());
  app.get_formatter()->column_width(30);
  AddSharedOptions(&app, &options, true);

  CLI::App* read = app.add_subcommand("read", "initialise the reader, read a card, terminate");
  AddSharedOptions(read, &options, true);
  read->add_option("--type", options.type,
                   "card type to ask for, 0..1000 (default 1, the identity card)")
      ->check(WholeNumber(0, 1000))
      ->type_name("N");
  read->add_flag("--prompt-error", options.promptError, "let the reader show its failure notices");
  read->add_option("--read-sn", options.readSN,
                   "serial-number option of readCard, 0..99: units 1 read, 2 require the "
                   "serial number; tens 1 read an IC card's number when no identity card was "
                   "read (default 0; needs [common] openinif=1)")
      ->check(WholeNumber(0, 99))
      ->type_name("N");
  // The range is the same in both modes, though 0 means "no limit" only with --watch.
  read->add_option("--repeat", options.repeat,
                   "number of reads, 0..1000000 (with --watch: the number of cards to wait for, "
                   "0 no limit)")
      ->check(WholeNumber(0, 1000000))
      ->type_name("N");
  read->add_flag("--watch", options.watch,
                 "wait for cards, polling the reader, until --repeat cards were read or Ctrl-C");
  read->add_option("--interval", options.intervalMs,
                   "pause between polls in ms, 0..600000 (default 1000)")
      ->check(WholeNumber(0, 600000))
      ->type_name("MS");

  CLI::App* check = app.add_subcommand("check", "initialise the reader and check its health");
  AddSharedOptions(check, &options, true);
  CLI::App* config = app.add_subcommand(
      "config", "every setting the module reads, with its file and value, and what is wrong");
  AddSharedOptions(config, &options, false);
  CLI::App* info = app.add_subcommand("info", "type, name, card types and build of the module");
  AddSharedOptions(info, &options, false);

  // Declared in main because the options below write into it during the parse and RunServe reads
  // it afterwards.
  cardlink::ServeOptions serveOptions;
  CLI::App* serve = app.add_subcommand(
      "serve",
      "serve web pages on this machine: the HTTP API and a page of its own, until "
      "Ctrl-C or SIGTERM");
  // The service prints no document: its log is lines on stderr, its documents go over HTTP.
  AddSharedOptions(serve, &options, true, false);
  serve
      ->add_option("--listen", serveOptions.listen,
                   "ADDRESS:PORT to listen on (default 127.0.0.1:18089; loopback only)")
      ->type_name("ADDRESS:PORT");
  serve->add_flag("--allow-remote", serveOptions.allowRemote,
                  "UNSAFE: let --listen name an address other machines reach");
  serve
      ->add_option("--allow-origin", serveOptions.allowOrigins,
                   "an origin (scheme://host[:port]) whose pages may use the API; repeatable")
      ->type_name("ORIGIN");
  // The same name as read's --interval, but a field of its own with its own default, so neither
  // command changes the other's pause.
  serve
      ->add_option("--interval", serveOptions.intervalMs,
                   "pause between polls while pages listen, in ms, 0..600000 (default 100)")
      ->check(WholeNumber(0, 600000))
      ->type_name("MS");
  serve
      ->add_option("--max-clients", serveOptions.maxEventClients,
                   "event-stream listeners at a time, 1..64 (default 8)")
      ->check(WholeNumber(1, 64))
      ->type_name("N");

  std::string simAction;
  std::vector<std::string> simArgs;
  CLI::App* sim = app.add_subcommand(
      "sim",
      "choose what the simulated reader holds for the next read:\n"
      "  card default|no-additional|long-term|permit|foreign-2017|foreign-2023|none,\n"
      "  card ic [NUMBER], card-file PATH,\n"
      "  port N|none, inject ENTRY CODE [TIMES] | inject none, latency MS,\n"
      "  serial on|off, reset, show");
  AddSharedOptions(sim, &options, false);
  // `sim` without an action is a parse error. The action and its values are not checked here; they
  // go to RunSim as typed.
  sim->add_option("action", simAction, "what to set")->required();
  sim->add_option("args", simArgs, "its values");

  // The initial value is the default: it stays when the action is left out. RunAutostart refuses a
  // word it does not know.
  std::string autostartAction = "status";
  CLI::App* autostart = app.add_subcommand(
      "autostart",
      "start the web service (serve) at each logon of this user: on, off, or status (the "
      "default); Windows, where the Linux package has its systemd user unit");
  AddSharedOptions(autostart, &options, false);
  autostart->add_option("action", autostartAction, "on, off or status");

  std::string helpTopic;
  CLI::App* help = app.add_subcommand("help", "show the help of the tool or of a command");
  // help gets none of the shared options, so `cardlink help --json` is a parse error.
  help->add_option("command", helpTopic, "the command");

  // serve is left out of the loop because its exit codes come from a table of their own.
  for (CLI::App* sub : {read, check, config, info, sim, autostart}) sub->footer(ExitCodeHelp());
  serve->footer(ExitCodeHelp(cardlink::ServeExitCodeTable()));

  // Set before the parse, so that the command is already known when a parse error is reported.
  options.command = CommandWord(argc, argv);
  // Must hold the same names as the add_subcommand calls above. A command missing here is refused
  // before CLI11 sees it, and a help topic is checked against this set too.
  const std::set<std::string> commands = {"read",  "check", "config",    "info",
                                          "serve", "sim",   "autostart", "help"};
  if (!options.command.empty() && commands.count(options.command) == 0) {
    std::string word = options.command;
    options.command.clear();
    // The parse has not run yet, so --json is looked for by hand, to let the error take the form
    // that was asked for.
    for (int i = 1; i < argc; ++i) options.json = options.json || std::string(argv[i]) == "--json";
    return cardlink::UsageError(options, "'" + word + "' is not a command");
  }

  // CLI11 reports --help and --version by throwing CLI::Success. It derives from CLI::ParseError,
  // so its handler must come first, or a request for help would end as a usage error.
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // --help and --version.
    int code = app.exit(e);
    return cardlink::OutputWritten() ? code : cardlink::kExitOutputFailed;
  } catch (const CLI::ParseError& e) {
    // The parse may have stopped before it stored the flag, so the words are searched again.
    for (int i = 1; i < argc; ++i) options.json = options.json || std::string(argv[i]) == "--json";
    std::string message = ReadableParseError(e.what());
    return cardlink::UsageError(options, message);
  }

  // One language for the whole run; help and usage errors stay English.
  std::string languageError;
  // help needs no catalogue, so a bad --lang does not keep it from being shown.
  if (!*help && !cardlink::SetUpLanguage(options.lang, &languageError)) {
    return cardlink::UsageError(options, languageError);
  }
  int code = cardlink::kExitUsage;
  if (*read) {
    code = cardlink::RunRead(options);
  } else if (*check) {
    code = cardlink::RunCheck(options);
  } else if (*config) {
    code = cardlink::RunConfig(options);
  } else if (*info) {
    code = cardlink::RunInfo(options);
  } else if (*serve) {
    // Lets serve report a bad option in the same way as main does. The reference to `options`
    // stays valid, as main's variable outlives the call.
    code = cardlink::RunServe(options, serveOptions, [&options](const std::string& reason) {
      return cardlink::UsageError(options, reason);
    });
  } else if (*sim) {
    code = cardlink::RunSim(options, simAction, simArgs);
  } else if (*autostart) {
    code = cardlink::RunAutostart(options, autostartAction);
  } else if (*help) {
    // get_subcommand throws on an unknown name, outside the try block above, so the topic is
    // checked first.
    if (!helpTopic.empty() && commands.count(helpTopic) == 0) {
      return cardlink::UsageError(options, "'" + helpTopic + "' is not a command");
    }
    // The temporary help strings live until the end of this full expression, so fputs must be
    // called within it and not on a saved pointer.
    std::fputs(helpTopic.empty() ? app.help().c_str()
                                 : app.get_subcommand(helpTopic)->help("cardlink").c_str(),
               stdout);
    code = cardlink::kExitOk;
  } else {
    return cardlink::UsageError(options, "no command given");
  }
  // Lost output outweighs the command's own result, success or failure, except a usage error,
  // which keeps its code.
  if (!cardlink::OutputWritten() && code != cardlink::kExitUsage)
    return cardlink::kExitOutputFailed;
  return code;
}
