// The manual page from the command table.
#include "cli/man_page.h"

#include "cli/command_line.h"
#include "serve/service_settings.h"

namespace cardlink {
namespace {

// Text for troff: a backslash as \e, a minus sign as \-, a break point after each |, a leading
// dot or quote escaped.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (c == '|') {
      out += "|\\:";  // a place to break a long list of choices
    } else {
      out += c;
    }
  }
  size_t at = 0;
  while (at < out.size()) {
    if (out[at] == '.' || out[at] == '\'') out.insert(at, "\\&");
    at = out.find('\n', at);
    if (at == std::string::npos) break;
    ++at;
  }
  return out;
}

// Line breaks kept: each line of the text its own output line.
std::string Lines(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\n.br\n") : std::string(1, c);
  return out;
}

std::string Options(const std::vector<OptionDeclaration>& options) {
  std::string text;
  for (const OptionDeclaration& option : options) {
    const std::string form = ValueForm(option);
    text += form.empty() ? ".TP\n.B " + Roff(option.name) + "\n"
                         : ".TP\n.BI \"" + Roff(option.name) + " \" \"" + Roff(form) + "\"\n";
    text += Roff(HelpText(option)) + "\n";
  }
  return text;
}

}  // namespace

std::string ManPageCommands() {
  // Left-aligned: the usage lines hold long words (1..16|1001..1016|none) that a justified
  // line cannot take.
  std::string text = ".SH COMMANDS\n.ad l\n";
  for (const CommandDeclaration& command : Commands()) {
    text += ".SS " + Roff(command.name) + "\n.B " + Roff(UsageLine(command.name)) + "\n.PP\n" +
            Lines(Roff(Say(command.summary) + (command.summaryLines != nullptr
                                                   ? "\n" + command.summaryLines()
                                                   : std::string()))) +
            "\n";
    if (!command.options.empty()) {
      text += ".PP\nOptions of " + Roff(command.name) + ":\n" + Options(command.options);
    }
  }
  text +=
      ".SH OPTIONS\nThe options that the reader commands share (each command's usage says "
      "which it takes):\n" +
      Options(SharedOptions(Shared::kAll));
  return text;
}

std::string ManPage(const std::string& manTemplate) {
  const std::string mark = "@COMMANDS@\n";
  const size_t at = manTemplate.find(mark);
  if (at == std::string::npos) return std::string();
  return manTemplate.substr(0, at) + ManPageCommands() + manTemplate.substr(at + mark.size());
}

std::string SampleServeSettings() {
  std::string text =
      "; The site's settings of the web service (cardlink serve), read at its start. A user's\n"
      "; file (~/.config/cardlink/serve.ini) may only narrow them; the command line overrides\n"
      "; both. One key and its value a line; allow-origin once per origin:\n";
  for (const SettingKeyHelp& key : SettingKeys()) {
    text += ";\n; " + std::string(key.help) + " (" + key.value + ", default " + key.defaultValue +
            "; a user's file: " + key.userFile + ")\n";
    text += "; " + std::string(key.key) + " = " + key.example + "\n";
  }
  return text;
}

}  // namespace cardlink
