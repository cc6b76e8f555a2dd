// Profile readers: Windows private-profile semantics over a real file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "host/utility.h"
#include "tests/support/test_support.h"

namespace {

const char kProfile[] =
    "; a comment\n"
    "[Port]\n"
    "Port = 1001\n"
    "negative = -1\n"
    "signed = -42\n"
    "plus = +7\n"
    "word = abc\n"
    "mixed = 12abc\n"
    "empty =\n"
    "padded =    text with blanks   \n"
    "quoted = \"  kept  \"\n"
    "[common]\n"
    "name = first\n"
    "name = second\n";

struct IntCase {
  const char* section;
  const char* key;
  int defaultValue;
  int expected;
};

TEST(ProfileInt, ReadsLikeWindows) {
  testsupport::ScratchDir dir;
  std::string file = dir.Write("device.ini", kProfile);
  const IntCase cases[] = {
      {"port", "port", 5, 1001},    // section and key without regard to case
      {"PORT", "PORT", 5, 1001},    //
      {"port", "negative", 5, -1},  // a stored -1 comes back as the unsigned -1
      {"port", "signed", 5, -42},   //
      {"port", "plus", 5, 7},       //
      {"port", "word", 5, 0},       // no number
      {"port", "mixed", 5, 12},     // stops at the first non-digit
      {"port", "empty", 5, 5},      // an empty value gives the default
      {"port", "missing", -3, -3},  // missing key
      {"nosection", "port", 9, 9},  // missing section
      {"common", "name", 4, 0},     // text
  };
  for (const IntCase& c : cases) {
    unsigned int got = pnxGetPrivateProfileInt(c.section, c.key, c.defaultValue, file.c_str());
    EXPECT_EQ(static_cast<int>(got), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(pnxGetPrivateProfileInt("port", "negative", 0, file.c_str()), UINT_MAX);
  EXPECT_EQ(pnxGetPrivateProfileInt("port", "port", 77, (dir.path() + "/none.ini").c_str()), 77u);
}

struct StringCase {
  const char* section;
  const char* key;
  const char* defaultValue;
  const char* expected;
};

TEST(ProfileString, ReadsLikeWindows) {
  testsupport::ScratchDir dir;
  std::string file = dir.Write("device.ini", kProfile);
  const StringCase cases[] = {
      {"COMMON", "NAME", "d", "first"},             // the first of two wins
      {"port", "padded", "d", "text with blanks"},  // surrounding blanks trimmed
      {"port", "quoted", "d", "  kept  "},          // quotes taken off
      {"port", "empty", "d", ""},                   // present but empty: not the default
      {"port", "missing", "fallback", "fallback"},  // missing key
      {"other", "name", "fallback", "fallback"},    // missing section
  };
  for (const StringCase& c : cases) {
    char buffer[1024];
    unsigned long length = pnxGetPrivateProfileString(c.section, c.key, c.defaultValue, buffer,
                                                      sizeof buffer, file.c_str());
    EXPECT_STREQ(buffer, c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(length, std::string(c.expected).size());
  }
  char buffer[64];
  pnxGetPrivateProfileString("port", "port", nullptr, buffer, sizeof buffer,
                             (dir.path() + "/none.ini").c_str());
  EXPECT_STREQ(buffer, "");
}

TEST(ProfileString, CutsToTheBufferAndTerminates) {
  testsupport::ScratchDir dir;
  std::string file = dir.Write("device.ini", "[s]\nk = 0123456789\n");
  char buffer[6];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(pnxGetPrivateProfileString("s", "k", "", buffer, sizeof buffer, file.c_str()), 5u);
  EXPECT_STREQ(buffer, "01234");
  std::memset(buffer, 'x', sizeof buffer);
  pnxGetPrivateProfileString("s", "none", "abcdefghij", buffer, sizeof buffer, file.c_str());
  EXPECT_STREQ(buffer, "abcde");
  char one[1] = {'x'};
  EXPECT_EQ(pnxGetPrivateProfileString("s", "k", "", one, 1, file.c_str()), 0u);
  EXPECT_EQ(one[0], '\0');
}

TEST(ProfileString, ReadsTheFileAnewOnEveryCall) {
  testsupport::ScratchDir dir;
  std::string file = dir.Write("device.ini", "[s]\nk = 1\n");
  EXPECT_EQ(pnxGetPrivateProfileInt("s", "k", 0, file.c_str()), 1u);
  dir.Write("device.ini", "[s]\nk = 2\n");
  EXPECT_EQ(pnxGetPrivateProfileInt("s", "k", 0, file.c_str()), 2u);
}

TEST(ProfileString, BackslashesAreSeparators) {
  testsupport::ScratchDir dir;
  dir.Write("config/hardware.ini", "[COMMON]\nOPEN_WHEN_EACH_READ = 1\n");
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  unsigned int value =
      pnxGetPrivateProfileInt("COMMON", "OPEN_WHEN_EACH_READ", 0, ".\\config\\hardware.ini");
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(value, 1u);
}

TEST(ProfileString, ALineBeyondTheLineLimitIsCutNotSplit) {
  testsupport::ScratchDir dir;
  // The tail of the long line holds "=" : it must not become a key of its own.
  std::string longValue = std::string(250, 'y') + " tail=bad";
  std::string file = dir.Write("device.ini", "[s]\nlong = " + longValue + "\nnext = 3\n");
  char buffer[1024];
  pnxGetPrivateProfileString("s", "long", "", buffer, sizeof buffer, file.c_str());
  EXPECT_EQ(std::string(buffer), std::string(std::strlen(buffer), 'y'));
  EXPECT_EQ(pnxGetPrivateProfileInt("s", "tail", 0, file.c_str()), 0u);
  EXPECT_EQ(pnxGetPrivateProfileInt("s", "next", 0, file.c_str()), 3u);
}

// A file that configuration names may be anything. Only a regular file of at most 1 MiB is
// read; anything else gives the defaults at once, as a missing file does, and a trace line says
// why. The catalogue loader refuses it the same way.
TEST(ProfileFiles, OnlyRegularFilesOfASaneSizeAreRead) {
  using testsupport::HostileFile;
  testsupport::ScratchDir dir;
  std::vector<std::string> lines;
  HostSettings::SetTraceSink([&](int, const std::string& line) { lines.push_back(line); });
  struct Case {
    HostileFile kind;
    const char* reason;
  } cases[] = {
      {HostileFile::kFifo, "not a regular file"},
      {HostileFile::kLinkToDevZero, "not a regular file"},
      {HostileFile::kDirectory, "not a regular file"},
      {HostileFile::kOversized, "larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::HostileFileName(c.kind));
    const std::string path = dir.path() + "/" + std::to_string(static_cast<int>(c.kind)) + ".ini";
    if (!testsupport::MakeHostileFile(path, c.kind)) continue;  // no such file on this system
    lines.clear();
    int value = 0;
    char text[16] = "unchanged";
    bool catalogueTaken = true;
    testsupport::RunBounded(std::chrono::seconds(10), [&] {
      value = static_cast<int>(pnxGetPrivateProfileInt("common", "debug", -3, path.c_str()));
      pnxGetPrivateProfileString("common", "debug", "dflt", text, sizeof text, path.c_str());
      catalogueTaken = HostSettings::SetTranslationCatalogue(path);
    });
    EXPECT_EQ(-3, value);
    EXPECT_STREQ("dflt", text);
    EXPECT_FALSE(catalogueTaken);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("host: " + path + " is not read: " + c.reason, lines[0]);
  }
  // A missing file is no news.
  lines.clear();
  EXPECT_EQ(5u, pnxGetPrivateProfileInt("common", "debug", 5, (dir.path() + "/none").c_str()));
  EXPECT_TRUE(lines.empty());
  HostSettings::ResetAll();
}

}  // namespace
