// The parser, the usage lines and the help, made from the command declarations.
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <set>
#include <sstream>

#include "cli/commands.h"
#include "session/output.h"

namespace cardlink {

OptionDeclaration FlagOption(const char* name, const char* help, bool* (*target)(CommandLine*)) {
  return {name, nullptr, help, target, nullptr, nullptr, nullptr, {0, 0}, nullptr, {}};
}

OptionDeclaration TextOption(const char* name, const char* value, const char* help,
                             std::string* (*target)(CommandLine*),
                             std::string (*check)(const std::string&)) {
  return {name, value, help, nullptr, target, nullptr, nullptr, {0, 0}, check, {}};
}

OptionDeclaration ChoiceOption(const char* name, std::vector<std::string> choices, const char* help,
                               std::string* (*target)(CommandLine*)) {
  return {name, nullptr, help, nullptr, target, nullptr, nullptr, {0, 0}, nullptr, choices};
}

OptionDeclaration RepeatedOption(const char* name, const char* value, const char* help,
                                 std::vector<std::string>* (*target)(CommandLine*)) {
  return {name, value, help, nullptr, nullptr, target, nullptr, {0, 0}, nullptr, {}};
}

OptionDeclaration NumberOption(const char* name, const char* value, const char* help,
                               WholeNumberRange range, int* (*target)(CommandLine*)) {
  return {name, value, help, nullptr, nullptr, nullptr, target, range, nullptr, {}};
}

namespace {

constexpr char kVersion[] = "cardlink " CARDLINK_VERSION;

std::string Joined(const std::vector<std::string>& parts, const std::string& between) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : between) + part;
  return text;
}

// "[--type N]", "[--allow-origin ORIGIN]...".
std::string UsageOf(const OptionDeclaration& option) {
  std::string form = ValueForm(option);
  return "[" + std::string(option.name) + (form.empty() ? "" : " " + form) + "]" +
         (option.texts != nullptr ? "..." : "");
}

const CommandDeclaration* FindCommand(const std::string& name) {
  for (const CommandDeclaration& command : Commands()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

// Every option of `command`: the shared ones, then its own.
std::vector<const OptionDeclaration*> OptionsOf(const CommandDeclaration& command) {
  std::vector<const OptionDeclaration*> options;
  for (const OptionDeclaration& option : SharedOptions(command.shared)) {
    options.push_back(&option);
  }
  for (const OptionDeclaration& option : command.options) options.push_back(&option);
  return options;
}

// A whole number in its range, with an error that says so in a few words.
CLI::Validator WholeNumberCheck(WholeNumberRange range) {
  return CLI::Validator(
      [range](std::string& text) -> std::string {
        long long value = 0;
        return ParseWholeNumber(text, range, &value)
                   ? std::string()
                   : "'" + text + "' is not a whole number " + RangeText(range);
      },
      "");
}

void AddOption(CLI::App* app, const OptionDeclaration& option, CommandLine* line) {
  if (option.flag != nullptr) {
    app->add_flag(option.name, *option.flag(line), HelpText(option));
    return;
  }
  CLI::Option* added = nullptr;
  if (option.text != nullptr) {
    added = app->add_option(option.name, *option.text(line), HelpText(option));
    if (option.check != nullptr) {
      std::string (*check)(const std::string&) = option.check;
      added->check([check](const std::string& value) { return check(value); });
    }
    if (!option.choices.empty()) added->check(CLI::IsMember(option.choices).description(""));
  } else if (option.texts != nullptr) {
    added = app->add_option(option.name, *option.texts(line), HelpText(option));
  } else {
    added = app->add_option(option.name, *option.number(line), HelpText(option))
                ->check(WholeNumberCheck(option.range));
  }
  added->type_name(ValueForm(option));
}

// The shared options, help and version, then the command's own: the order of its help.
void AddOptions(CLI::App* app, const CommandDeclaration& command, CommandLine* line) {
  for (const OptionDeclaration& option : SharedOptions(command.shared)) {
    AddOption(app, option, line);
  }
  app->set_help_flag("-h,--help", "print this help and exit");
  app->set_version_flag("--version", kVersion, "print the tool's version and exit");
  for (const OptionDeclaration& option : command.options) AddOption(app, option, line);
}

std::string ExitCodeHelp(const std::vector<ExitCodeRow>& table) {
  std::string text = "Exit codes:\n";
  for (const ExitCodeRow& row : table) {
    std::string code = row.code;
    text +=
        "  " + code + std::string(code.size() < 7 ? 7 - code.size() : 1, ' ') + row.meaning + "\n";
  }
  return text;
}

// The command named on the command line: the first word that is neither an option nor an
// option's value. Empty when there is none.
std::string CommandWord(int argc, char** argv) {
  std::set<std::string> withValue;
  for (const CommandDeclaration& command : Commands()) {
    for (const OptionDeclaration* option : OptionsOf(command)) {
      if (option->flag == nullptr) withValue.insert(option->name);
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word.size() > 1 && word[0] == '-') {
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
    std::string type = message.substr(required + 13, message.size() - 8 - required - 13);
    return message.substr(0, required) + " needs a value (" + type + ")";
  }
  // CLI11 lists the words it did not expect last first ("2 --type"): in command-line order.
  for (const std::string lead : {"The following argument was not expected: ",
                                 "The following arguments were not expected: "}) {
    if (message.compare(0, lead.size(), lead) != 0) continue;
    std::vector<std::string> words;
    std::istringstream listed(message.substr(lead.size()));
    for (std::string word; listed >> word;) words.insert(words.begin(), word);
    return (words.size() == 1 ? "an argument was not expected: "
                              : "arguments were not expected: ") +
           Joined(words, " ");
  }
  return message;
}

bool AnyJson(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--json") return true;
  }
  return false;
}

}  // namespace

std::string ValueForm(const OptionDeclaration& option) {
  if (!option.choices.empty()) return Joined(option.choices, "|");
  return option.value != nullptr ? option.value : "";
}

std::string HelpText(const OptionDeclaration& option) {
  std::string help = option.help;
  size_t at = help.find("{range}");
  if (at != std::string::npos) help.replace(at, 7, RangeText(option.range));
  return help;
}

std::string UsageLine(const std::string& name) {
  const CommandDeclaration* command = FindCommand(name);
  if (command == nullptr) {
    std::vector<std::string> names;
    for (const CommandDeclaration& each : Commands()) names.push_back(each.name);
    return "cardlink COMMAND [OPTIONS]   (commands: " + Joined(names, ", ") + ")";
  }
  std::string line = "cardlink " + name;
  for (const OptionDeclaration& option : command->options) line += " " + UsageOf(option);
  std::string words = command->wordsUsage;
  for (const WordDeclaration& word : command->words) {
    if (!command->wordsUsage.empty()) break;
    std::string form = std::string(word.name) + (word.repeatable ? "..." : "");
    words += (words.empty() ? "" : " ") + (word.required ? form : "[" + form + "]");
  }
  if (!words.empty()) line += " " + words;
  for (const OptionDeclaration& option : SharedOptions(command->shared)) {
    line += " " + UsageOf(option);
  }
  return line;
}

namespace {

// The parser of the declarations: the tool's own options, then each command with its options
// and words. Each word of each command is parsed into a place of its own (a repeatable word
// into a list); the chosen command's make its words.
class Parser {
 public:
  explicit Parser(CommandLine* line)
      : app_(
            "cardlink: reads second-generation identity cards through the cardlink_SDT plug-in "
            "module.\nRun 'cardlink COMMAND --help' for the options of a command.",
            "cardlink"),
        words_(Commands().size()) {
    app_.require_subcommand(0, 1);
    app_.footer(ExitCodeHelp(ExitCodeTable()));
    app_.get_formatter()->column_width(30);
    const CommandDeclaration tool{"", "", Shared::kAll, nullptr, {}, {}, "", nullptr};
    AddOptions(&app_, tool, line);
    for (size_t c = 0; c < Commands().size(); ++c) Add(Commands()[c], line, &words_[c]);
  }

  CLI::App& app() { return app_; }

  std::vector<std::string> WordsOf(const CommandDeclaration& command) const {
    const std::vector<WordValues>& values = words_[&command - Commands().data()];
    std::vector<std::string> words;
    for (size_t w = 0; w < values.size(); ++w) {
      if (command.words[w].repeatable) {
        words.insert(words.end(), values[w].many.begin(), values[w].many.end());
      } else if (!values[w].one.empty()) {
        words.push_back(values[w].one);
      }
    }
    return words;
  }

 private:
  struct WordValues {
    std::string one;
    std::vector<std::string> many;
  };

  void Add(const CommandDeclaration& command, CommandLine* line, std::vector<WordValues>* words) {
    CLI::App* sub = app_.add_subcommand(command.name, command.summary);
    AddOptions(sub, command, line);
    words->resize(command.words.size());
    for (size_t w = 0; w < command.words.size(); ++w) {
      const WordDeclaration& word = command.words[w];
      CLI::Option* added = word.repeatable ? sub->add_option(word.name, (*words)[w].many, word.help)
                                           : sub->add_option(word.name, (*words)[w].one, word.help);
      if (word.required) added->required();
    }
    if (command.exitCodes != nullptr) sub->footer(ExitCodeHelp(command.exitCodes()));
  }

  CLI::App app_;
  std::vector<std::vector<WordValues>> words_;
};

}  // namespace

int RunCommandLine(int argc, char** argv) {
  CommandLine line;
  Parser parser(&line);
  CLI::App& app = parser.app();
  line.help = [&app](const std::string& command) {
    // A command's help as its --help prints it, under the tool's name.
    // The tool's own help whatever subcommand was parsed: app.help() would give the help of
    // the parsed one, which for a bare `cardlink help` is the help command's.
    return command.empty()
               ? app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal)
               : app.get_subcommand(command)->help("cardlink");
  };

  line.tool.command = CommandWord(argc, argv);
  if (!line.tool.command.empty() && FindCommand(line.tool.command) == nullptr) {
    std::string word = line.tool.command;
    line.tool.command.clear();
    line.tool.json = AnyJson(argc, argv);
    return UsageError(line.tool, "'" + word + "' is not a command");
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // --help and --version.
    int code = app.exit(e);
    return OutputWritten() ? code : kExitOutputFailed;
  } catch (const CLI::ParseError& e) {
    line.tool.json = line.tool.json || AnyJson(argc, argv);
    return UsageError(line.tool, ReadableParseError(e.what()));
  }

  const CommandDeclaration* chosen = FindCommand(line.tool.command);
  // One language for the whole run; help and usage errors stay English.
  std::string languageError;
  const bool help = chosen != nullptr && std::string(chosen->name) == "help";
  if (!help && !SetUpLanguage(line.tool.lang, &languageError)) {
    return UsageError(line.tool, languageError);
  }
  if (chosen == nullptr) return UsageError(line.tool, "no command given");
  line.words = parser.WordsOf(*chosen);
  int code = chosen->run(line);
  if (!OutputWritten() && code != kExitUsage) return kExitOutputFailed;
  return code;
}

}  // namespace cardlink
