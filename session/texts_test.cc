// The tool's texts: both catalogues hold each of them with the same values, and a catalogue
// of one's own falls back to the Chinese texts for what it lacks.
#include "session/texts.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "gtest/gtest.h"
#include "host/host_settings.h"
#include "host/utility.h"

namespace cardlink {
namespace {

const std::string kLang = CARDLINK_LANG_DIR;

// The placeholders {1} .. {9} of a text, in the order of their numbers.
std::set<std::string> Placeholders(const std::string& text) {
  std::set<std::string> found;
  for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
    if (at + 2 < text.size() && text[at + 2] == '}') found.insert(text.substr(at, 3));
  }
  return found;
}

TEST(TextsTest, BothCataloguesHoldEveryTextWithTheSameValues) {
  size_t count = 0;
  const int* numbers = TextNumbers(&count);
  std::set<int> known(numbers, numbers + count);
  ASSERT_EQ(known.size(), count) << "a number is given to two texts";
  const std::string absent = "\x01";
  std::map<int, std::string> chinese;
  for (const char* name : {"zh_CN.ini", "en.ini"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(HostSettings::SetTranslationCatalogue(kLang + "/" + name));
    for (int n = 1; n < 1000; ++n) {
      std::string text = translateCode(kTextSourceKey, n, absent);
      if (known.count(n) == 0) {
        EXPECT_EQ(text, absent) << "text " << n << " is no text of the tool's";
        continue;
      }
      ASSERT_NE(text, absent) << "text " << n;
      EXPECT_FALSE(text.empty()) << "text " << n;
      // Continued lines would show as line breaks in the middle of a line.
      EXPECT_EQ(text.find('\n'), std::string::npos) << "text " << n;
      std::string utf8 = GbkToUtf8(text);
      if (std::string(name) == "zh_CN.ini") {
        chinese[n] = utf8;
      } else {
        EXPECT_EQ(Placeholders(utf8), Placeholders(chinese[n])) << "text " << n << ": " << utf8;
        EXPECT_NE(utf8, chinese[n]) << "text " << n << " is not translated";
      }
    }
  }
  HostSettings::SetTranslationCatalogue("");
}

TEST(TextsTest, ValuesGoInWhereTheLanguagePutsThem) {
  struct Case {
    std::string text;
    std::string filled;
  } cases[] = {
      {"Reader \"{1}\" on port {2}", "Reader \"sdt\" on port 1001"},
      {"{2} 上的 {1}", "1001 上的 sdt"},
      {"{1} and {1}", "sdt and sdt"},
      // Only {1} to {N} for N values; a catalogue's other braces and formats stay text.
      {"{3} {0} {x} {12} %s %n {", "{3} {0} {x} {12} %s %n {"},
      {"{2", "{2"},
  };
  for (const Case& c : cases) EXPECT_EQ(FillIn(c.text, {"sdt", "1001"}), c.filled) << c.text;
}

TEST(TextsTest, ACatalogueOfOnesOwnTakesTheChineseTextsItLacks) {
  const std::string own = testing::TempDir() + "/own.ini";
  std::ofstream(own) << "[.\\cardlink_SDT]\n987=Keine Karte gefunden\n[cardlink]\n101=Nom\n";
  LoadTexts(own, kLang + "/zh_CN.ini");
  EXPECT_EQ(Say(Text::kLabelName), "Nom");
  EXPECT_EQ(Say(Text::kLabelSex), "性别");
  EXPECT_EQ(Say(Text::kLineReaderOnPort, {"sdt", "1001"}), "读卡器“sdt”，端口 1001");
  // The module's texts come from the run's catalogue, which the host keeps.
  EXPECT_EQ(GbkToUtf8(translateCode(".\\cardlink_SDT", 987, "")), "Keine Karte gefunden");

  LoadTexts(kLang + "/en.ini", kLang + "/zh_CN.ini");
  EXPECT_EQ(Say(Text::kLineReaderOnPort, {"sdt", "1001"}), "Reader \"sdt\" on port 1001");
  EXPECT_EQ(GbkToUtf8(translateCode(".\\cardlink_SDT", 987, "")), "No card found");

  // With neither catalogue, a text shows as its number and its values.
  LoadTexts("", "");
  EXPECT_EQ(Say(Text::kLineReaderOnPort, {"sdt", "1001"}), "[cardlink 301] sdt 1001");
  std::remove(own.c_str());
}

}  // namespace
}  // namespace cardlink
