// The logon entry's command line: the program and the work folder each one quoted argument,
// whatever their blanks, and no separator left to escape the closing quote.
#include "cli/autostart.h"

#include "gtest/gtest.h"

namespace cardlink {
namespace {

TEST(AutostartTest, CommandLineQuotesProgramAndFolder) {
  struct Case {
    const char* program;
    const char* folder;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\cardlink\\cardlink.exe", "C:\\Users\\wang\\AppData\\Local\\cardlink",
       "\"C:\\cardlink\\cardlink.exe\" serve --workdir "
       "\"C:\\Users\\wang\\AppData\\Local\\cardlink\""},
      {"C:\\Program Files\\cardlink\\cardlink.exe", "C:\\Users\\Li Na\\AppData\\Local\\cardlink\\",
       "\"C:\\Program Files\\cardlink\\cardlink.exe\" serve --workdir "
       "\"C:\\Users\\Li Na\\AppData\\Local\\cardlink\""},
      {"D:\\c.exe", "D:\\work\\\\//", "\"D:\\c.exe\" serve --workdir \"D:\\work\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AutostartCommandLine(c.program, c.folder), c.expected) << c.folder;
  }
}

}  // namespace
}  // namespace cardlink
