// The tool's command line, declared once: each command with its summary, its options, the
// words it takes and the function that runs it (cli/command_table.cc). The parser, the usage
// lines and the help are made from these declarations, so that a new command is one row of the
// table, and a new option one line in its command's row.
#ifndef CARDLINK_CLI_COMMAND_LINE_H_
#define CARDLINK_CLI_COMMAND_LINE_H_

#include <functional>
#include <string>
#include <vector>

#include "serve/serve_command.h"
#include "session/exit_codes.h"
#include "session/host_setup.h"
#include "session/texts.h"
#include "session/whole_number.h"

namespace cardlink {

// What the command line sets.
struct CommandLine {
  ToolOptions tool;
  ServeOptions serve;
  std::vector<std::string> words;  // the command's words: sim's action and its values
  // The help of a command ("" the tool's), as --help prints it.
  std::function<std::string(const std::string& command)> help;
};

// An option: its name, the form of its value (null for a flag), its help (a text of the
// catalogues, in the run's language), and where its value goes; exactly one target is set. In
// the help of a whole number "{range}" stands for its range.
struct OptionDeclaration {
  const char* name;
  const char* value;
  Text help;
  bool* (*flag)(CommandLine*);
  std::string* (*text)(CommandLine*);
  std::vector<std::string>* (*texts)(CommandLine*);  // repeatable
  int* (*number)(CommandLine*);
  WholeNumberRange range;
  // A text's check: why `value` is refused, empty when it is taken.
  std::string (*check)(const std::string& value);
  // A text's values, when it takes only these (shown as the value's form).
  std::vector<std::string> choices;
};

OptionDeclaration FlagOption(const char* name, Text help, bool* (*target)(CommandLine*));
OptionDeclaration TextOption(const char* name, const char* value, Text help,
                             std::string* (*target)(CommandLine*),
                             std::string (*check)(const std::string&) = nullptr);
OptionDeclaration ChoiceOption(const char* name, std::vector<std::string> choices, Text help,
                               std::string* (*target)(CommandLine*));
OptionDeclaration RepeatedOption(const char* name, const char* value, Text help,
                                 std::vector<std::string>* (*target)(CommandLine*));
OptionDeclaration NumberOption(const char* name, const char* value, Text help,
                               WholeNumberRange range, int* (*target)(CommandLine*));

// A word after the command's name (sim's action, help's command).
struct WordDeclaration {
  const char* name;
  Text help;
  bool required;
  bool repeatable;
};

// Which of the shared options a command takes.
enum class Shared {
  kNone,
  kAll,            // with --answer, for the commands that initialise the reader
  kWithoutAnswer,  // the commands that never initialise it
  kWithoutJson,    // a command that prints no document (serve)
};

struct CommandDeclaration {
  const char* name;
  Text summary;
  Shared shared;
  // The exit codes its help lists; null: none.
  const std::vector<ExitCodeRow>& (*exitCodes)();
  std::vector<OptionDeclaration> options;
  std::vector<WordDeclaration> words;
  // The words' form in the usage line; empty: made from `words`.
  std::string wordsUsage;
  int (*run)(CommandLine& line);
  // Lines the help shows after the summary (sim's actions); null: none.
  std::string (*summaryLines)() = nullptr;
};

// The commands, in the order of the help (cli/command_table.cc), and the options that every
// reader command takes before or after its name.
const std::vector<CommandDeclaration>& Commands();
const std::vector<OptionDeclaration>& SharedOptions(Shared which);

// The form of an option's value as the usage and the help show it (empty for a flag), and its
// help with its range put in.
std::string ValueForm(const OptionDeclaration& option);
std::string HelpText(const OptionDeclaration& option);

// The one-line synopsis of `command` ("" for the tool itself).
std::string UsageLine(const std::string& command);

// Parses the command line by the declarations and runs the command; the exit code.
int RunCommandLine(int argc, char** argv);

}  // namespace cardlink

#endif  // CARDLINK_CLI_COMMAND_LINE_H_
