// The parser, the usage lines and the help, made from the command declarations.
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "cli/commands.h"
#include "session/output.h"

namespace cardlink {

OptionDeclaration FlagOption(const char* name, Text help, bool* (*target)(CommandLine*)) {
  return {name, nullptr, help, target, nullptr, nullptr, nullptr, {0, 0}, nullptr, {}};
}

OptionDeclaration TextOption(const char* name, const char* value, Text help,
                             std::string* (*target)(CommandLine*),
                             std::string (*check)(const std::string&)) {
  return {name, value, help, nullptr, target, nullptr, nullptr, {0, 0}, check, {}};
}

OptionDeclaration ChoiceOption(const char* name, std::vector<std::string> choices, Text help,
                               std::string* (*target)(CommandLine*)) {
  return {name, nullptr, help, nullptr, target, nullptr, nullptr, {0, 0}, nullptr, choices};
}

OptionDeclaration RepeatedOption(const char* name, const char* value, Text help,
                                 std::vector<std::string>* (*target)(CommandLine*)) {
  return {name, value, help, nullptr, nullptr, target, nullptr, {0, 0}, nullptr, {}};
}

OptionDeclaration NumberOption(const char* name, const char* value, Text help,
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
                   : Say(Text::kUsageNotWholeNumber, {text, RangeText(range)});
      },
      "");
}

// A help text of the parser, or nothing in a parser made without them: only the parser that
// prints a help carries its texts.
std::string HelpSay(bool withHelp, Text text) { return withHelp ? Say(text) : std::string(); }

void AddOption(CLI::App* app, const OptionDeclaration& option, CommandLine* line, bool withHelp) {
  const std::string help = withHelp ? HelpText(option) : std::string();
  if (option.flag != nullptr) {
    app->add_flag(option.name, *option.flag(line), help);
    return;
  }
  CLI::Option* added = nullptr;
  if (option.text != nullptr) {
    added = app->add_option(option.name, *option.text(line), help);
    if (option.check != nullptr) {
      std::string (*check)(const std::string&) = option.check;
      added->check([check](const std::string& value) { return check(value); });
    }
    if (!option.choices.empty()) {
      const std::vector<std::string> choices = option.choices;
      added->check(CLI::Validator(
          [choices](std::string& value) {
            return std::find(choices.begin(), choices.end(), value) != choices.end()
                       ? std::string()
                       : Say(Text::kUsageNotAChoice, {value, SayList(choices)});
          },
          ""));
    }
  } else if (option.texts != nullptr) {
    added = app->add_option(option.name, *option.texts(line), help);
  } else {
    added = app->add_option(option.name, *option.number(line), help)
                ->check(WholeNumberCheck(option.range));
  }
  added->type_name(ValueForm(option));
}

// The shared options, help and version, then the command's own: the order of its help.
void AddOptions(CLI::App* app, const CommandDeclaration& command, CommandLine* line,
                bool withHelp) {
  for (const OptionDeclaration& option : SharedOptions(command.shared)) {
    AddOption(app, option, line, withHelp);
  }
  app->set_help_flag("-h,--help", HelpSay(withHelp, Text::kHelpOptionHelp));
  app->set_version_flag("--version", kVersion, HelpSay(withHelp, Text::kHelpOptionVersion));
  for (const OptionDeclaration& option : command.options) AddOption(app, option, line, withHelp);
}

std::string ExitCodeHelp(const std::vector<ExitCodeRow>& table) {
  std::string text = Say(Text::kHelpHeading, {Say(Text::kHelpExitCodesLabel)}) + "\n";
  for (const ExitCodeRow& row : table) {
    std::string code = row.code;
    text += "  " + code + std::string(code.size() < 7 ? 7 - code.size() : 1, ' ') +
            Say(row.meaning) + "\n";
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

// A parse error of CLI11's in the run's language: each kind of error that a command line of
// the tool's declarations can meet in a text of the catalogues; any other says CLI11's words
// after ours.
std::string ReadableParseError(const CLI::ParseError& error) {
  const std::string message = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    // CLI11 lists the words it did not expect last first ("2 --type"): in command-line order.
    std::vector<std::string> words;
    std::istringstream listed(message.substr(message.find(": ") + 2));
    for (std::string word; listed >> word;) words.insert(words.begin(), word);
    return Say(words.size() == 1 ? Text::kUsageUnexpected : Text::kUsageUnexpectedMany,
               {Joined(words, " ")});
  }
  // "--type: 1 required N missing" for an option without its value.
  size_t required = message.find(": 1 required ");
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr &&
      required != std::string::npos && message.size() > 8 &&
      message.compare(message.size() - 8, 8, " missing") == 0) {
    std::string type = message.substr(required + 13, message.size() - 8 - required - 13);
    return Say(Text::kUsageNeedsValue, {message.substr(0, required), type});
  }
  // "action is required": a command's word, named by what it is.
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && message.size() > 12 &&
      message.compare(message.size() - 12, 12, " is required") == 0) {
    std::string missing = message.substr(0, message.size() - 12);
    for (const CommandDeclaration& command : Commands()) {
      for (const WordDeclaration& word : command.words) {
        if (missing == word.name) missing = Say(word.help);
      }
    }
    return Say(Text::kUsageMissing, {missing});
  }
  // "--type: REASON": the reason is a text of ours, from the option's check.
  if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
    size_t colon = message.find(": ");
    if (colon != std::string::npos) {
      return Say(Text::kUsageRefused, {message.substr(0, colon), message.substr(colon + 2)});
    }
  }
  return Say(Text::kUsageNotUnderstood, {message});
}

// The language the command line asks for, before it is parsed: --lang's value ("--lang X" or
// "--lang=X"), empty when it names none. Help and usage errors need it before the parser.
std::string LangWord(int argc, char** argv) {
  std::string lang;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--lang" && i + 1 < argc) lang = argv[++i];
    if (word.compare(0, 7, "--lang=") == 0) lang = word.substr(7);
  }
  return lang;
}

// The help as CLI11 lays it out, with its headings in the run's language.
std::string InRunLanguage(std::string help) {
  const std::pair<const char*, Text> headings[] = {
      {"Options", Text::kHelpOptionsLabel},
      {"Positionals", Text::kHelpWordsLabel},
      {"Subcommands", Text::kHelpCommandsLabel},
  };
  for (const auto& [english, text] : headings) {
    const std::string from = "\n" + std::string(english) + ":\n";
    const std::string to = "\n" + Say(Text::kHelpHeading, {Say(text)}) + "\n";
    for (size_t at = help.find(from); at != std::string::npos;
         at = help.find(from, at + to.size())) {
      help.replace(at, from.size(), to);
    }
  }
  // "Usage: cardlink read": a blank after a half-width colon only.
  const std::string usage = "Usage: ";
  size_t at = help.find(usage);
  if (at != std::string::npos) {
    std::string heading = Say(Text::kHelpHeading, {Say(Text::kHelpUsageLabel)});
    if (static_cast<unsigned char>(heading.back()) < 0x80) heading += ' ';
    help.replace(at, usage.size(), heading);
  }
  return help;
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
  std::string help = Say(option.help);
  size_t at = help.find("{range}");
  if (at != std::string::npos) help.replace(at, 7, RangeText(option.range));
  return help;
}

std::string UsageLine(const std::string& name) {
  const CommandDeclaration* command = FindCommand(name);
  if (command == nullptr) {
    std::vector<std::string> names;
    for (const CommandDeclaration& each : Commands()) names.push_back(each.name);
    return Say(Text::kUsageTool, {SayList(names)});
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
// into a list); the chosen command's make its words. The help texts (descriptions, footers)
// are put in only `withHelp`: a run parses with a parser without them and makes one with them
// only when it prints a help.
class Parser {
 public:
  Parser(CommandLine* line, bool withHelp)
      : app_(withHelp ? Say(Text::kHelpTool) + "\n" + Say(Text::kHelpToolCommands) : std::string(),
             "cardlink"),
        words_(Commands().size()),
        withHelp_(withHelp) {
    app_.require_subcommand(0, 1);
    if (withHelp_) {
      // The words of CLI11's own layout, as the run's language says them.
      app_.get_formatter()->label("OPTIONS", Say(Text::kHelpOptionsWord));
      app_.get_formatter()->label("SUBCOMMAND", Say(Text::kHelpCommandWord));
      app_.footer(ExitCodeHelp(ExitCodeTable()));
      app_.get_formatter()->column_width(30);
    }
    const CommandDeclaration tool{"", Text::kHelpTool, Shared::kAll, nullptr, {}, {}, "", nullptr};
    AddOptions(&app_, tool, line, withHelp_);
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
    std::string summary;
    if (withHelp_) {
      summary = Say(command.summary) +
                (command.summaryLines != nullptr ? "\n" + command.summaryLines() : std::string());
    }
    CLI::App* sub = app_.add_subcommand(command.name, summary);
    AddOptions(sub, command, line, withHelp_);
    words->resize(command.words.size());
    for (size_t w = 0; w < command.words.size(); ++w) {
      const WordDeclaration& word = command.words[w];
      const std::string help = HelpSay(withHelp_, word.help);
      CLI::Option* added = word.repeatable ? sub->add_option(word.name, (*words)[w].many, help)
                                           : sub->add_option(word.name, (*words)[w].one, help);
      if (word.required) added->required();
    }
    if (withHelp_ && command.exitCodes != nullptr) {
      sub->footer(ExitCodeHelp(command.exitCodes()));
    }
  }

  CLI::App app_;
  std::vector<std::vector<WordValues>> words_;
  bool withHelp_;
};

}  // namespace

int RunCommandLine(int argc, char** argv) {
  // One language for the whole run, help and usage errors included: chosen before the parser
  // is made of the declarations' texts. A --lang that cannot be used is a usage error, said
  // once the command line is parsed, in the language of the locale.
  const Status language = SetUpLanguage(LangWord(argc, argv));
  CommandLine line;
  Parser parser(&line, false);
  CLI::App& app = parser.app();
  line.help = [](const std::string& command) {
    // A command's help as its --help prints it, under the tool's name, from a parser of its
    // own that carries the help texts.
    // The tool's own help whatever subcommand was parsed: app.help() would give the help of
    // the parsed one, which for a bare `cardlink help` is the help command's.
    CommandLine unused;
    Parser withHelp(&unused, true);
    CLI::App& helped = withHelp.app();
    return InRunLanguage(command.empty()
                             ? helped.get_formatter()->make_help(&helped, helped.get_name(),
                                                                 CLI::AppFormatMode::Normal)
                             : helped.get_subcommand(command)->help("cardlink"));
  };

  line.tool.command = CommandWord(argc, argv);
  if (!line.tool.command.empty() && FindCommand(line.tool.command) == nullptr) {
    std::string word = line.tool.command;
    line.tool.command.clear();
    line.tool.json = AnyJson(argc, argv);
    return UsageError(line.tool, Say(Text::kUsageNotACommand, {word}));
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(line.help(line.tool.command).c_str(), stdout);
    return OutputWritten() ? kExitOk : kExitOutputFailed;
  } catch (const CLI::Success& e) {
    // --version.
    int code = app.exit(e);
    return OutputWritten() ? code : kExitOutputFailed;
  } catch (const CLI::ParseError& e) {
    line.tool.json = line.tool.json || AnyJson(argc, argv);
    return UsageError(line.tool, ReadableParseError(e));
  }

  const CommandDeclaration* chosen = FindCommand(line.tool.command);
  if (!language.ok()) return UsageError(line.tool, language.message());
  if (chosen == nullptr) return UsageError(line.tool, Say(Text::kUsageNoCommand));
  line.words = parser.WordsOf(*chosen);
  int code = chosen->run(line);
  if (!OutputWritten() && code != kExitUsage) return kExitOutputFailed;
  return code;
}

}  // namespace cardlink
