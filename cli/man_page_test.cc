// The manual page lists every command of the command table, with its usage, and every option
// of each command and the shared ones: the page the build writes, and the one made here.
#include "cli/man_page.h"

#include <fstream>
#include <sstream>

#include "cli/command_line.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "serve/service_settings.h"
#include "session/texts.h"

namespace cardlink {
namespace {

using ::testing::HasSubstr;

std::string Roffed(std::string text) {
  std::string out;
  for (char c : text) {
    out += c == '-' ? std::string("\\-") : c == '|' ? std::string("|\\:") : std::string(1, c);
  }
  return out;
}

// An option's entry: its name in bold, its value's form (if it takes one) in italics.
std::string Entry(const OptionDeclaration& option) {
  return ValueForm(option).empty() ? ".TP\n.B " + Roffed(option.name) + "\n"
                                   : ".TP\n.BI \"" + Roffed(option.name) + " \"";
}

TEST(ManPageTest, EveryCommandAndOptionOfTheTableIsOnThePage) {
  // The page is English, as the build makes it.
  LoadTexts(CARDLINK_LANG_DIR "/en.ini", CARDLINK_LANG_DIR "/zh_CN.ini");
  std::ifstream in(CARDLINK_MAN_PAGE);
  std::ostringstream built;
  built << in.rdbuf();
  ASSERT_FALSE(built.str().empty()) << CARDLINK_MAN_PAGE;
  for (const std::string& page : {built.str(), ManPageCommands()}) {
    ASSERT_EQ(page.find("@COMMANDS@"), std::string::npos);
    for (const CommandDeclaration& command : Commands()) {
      SCOPED_TRACE(command.name);
      EXPECT_THAT(page, HasSubstr(".SS " + Roffed(command.name) + "\n"));
      EXPECT_THAT(page, HasSubstr(".B " + Roffed(UsageLine(command.name)) + "\n"));
      for (const OptionDeclaration& option : command.options) {
        EXPECT_THAT(page, HasSubstr(Entry(option))) << option.name;
      }
    }
    for (const OptionDeclaration& option : SharedOptions(Shared::kAll)) {
      EXPECT_THAT(page, HasSubstr(Entry(option))) << option.name;
    }
  }
}

TEST(ManPageTest, TheSampleSettingsChangeNothing) {
  std::istringstream lines(SampleServeSettings());
  std::string line;
  int keys = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line.compare(0, 1, ";"), 0) << "not a comment: " << line;
    keys += line.find(" = ") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(keys, static_cast<int>(SettingKeys().size())) << "one line for each key of the table";
}

}  // namespace
}  // namespace cardlink
