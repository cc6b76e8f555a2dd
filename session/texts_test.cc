// The tool's texts: both catalogues hold each of them with the same values, and a catalogue
// of one's own falls back to the Chinese texts for what it lacks.
#include "session/texts.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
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
    // Every number a text may take, with room beyond the highest one given.
    const int end = *std::max_element(numbers, numbers + count) + 1000;
    for (int n = 1; n < end; ++n) {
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

// The Chinese catalogue's own texts (not the module's, which stay as the module has them),
// as UTF-8, by number.
std::map<int, std::string> ChineseTexts() {
  size_t count = 0;
  const int* numbers = TextNumbers(&count);
  EXPECT_TRUE(HostSettings::SetTranslationCatalogue(kLang + "/zh_CN.ini"));
  std::map<int, std::string> texts;
  for (size_t i = 0; i < count; ++i) {
    texts[numbers[i]] = GbkToUtf8(translateCode(kTextSourceKey, numbers[i], ""));
  }
  HostSettings::SetTranslationCatalogue("");
  return texts;
}

bool IsAscii(unsigned char c) { return c < 0x80; }

// A half-width ( ) : ; , belongs to a Chinese sentence unless it sits inside something
// that is written in ASCII: a path, a code, an option, an address ("[common] openinif=1",
// "Accept: text/event-stream", "http://{1}/"). It is Chinese punctuation in the wrong width
// when a neighbour is Chinese or a value put into the sentence, or when it follows a blank
// (" (USB 1)", " ; ").
std::string HalfWidthPunctuation(const std::string& text) {
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (std::string("():;,").find(c) == std::string::npos) continue;
    const unsigned char before = at == 0 ? ' ' : text[at - 1];
    const unsigned char after = at + 1 == text.size() ? ' ' : text[at + 1];
    const bool chineseBefore = !IsAscii(before) || before == '}';
    const bool chineseAfter = !IsAscii(after) || after == '{';
    const bool opensAfterBlank = (c == '(' || c == ';' || c == ',') && before == ' ';
    if (chineseBefore || chineseAfter || opensAfterBlank) {
      return "'" + std::string(1, c) + "' at " + std::to_string(at);
    }
  }
  return "";
}

TEST(TextsTest, ChineseTextsUseFullWidthPunctuation) {
  // The rule itself, on the forms that must pass and those that must not.
  EXPECT_EQ(HalfWidthPunctuation("端口 {1}（USB {2}）：{3}"), "");
  EXPECT_EQ(HalfWidthPunctuation("请求头 Accept: text/event-stream"), "");
  EXPECT_EQ(HalfWidthPunctuation("模式下（[common] openinif=1）"), "");
  EXPECT_NE(HalfWidthPunctuation("端口 1001 (USB 1)"), "");
  EXPECT_NE(HalfWidthPunctuation("设备配置文件: {1}"), "");
  EXPECT_NE(HalfWidthPunctuation("文件不存在; 其中"), "");
  EXPECT_NE(HalfWidthPunctuation("{1},{2}"), "");
  for (const auto& [number, text] : ChineseTexts()) {
    EXPECT_EQ(HalfWidthPunctuation(text), "") << number << "=" << text;
  }
}

// The operator's terms: a meaning has one word, and these are the words it is not
// (the word list for Chinese texts of the tool, the service and the page).
TEST(TextsTest, ChineseTextsUseTheOperatorsTerms) {
  const struct {
    const char* not_this;
    const char* but;
  } words[] = {
      {"阅读器", "读卡器"},
      {"读卡机", "读卡器"},
      {"卡片", "证件"},
      {"二代证", "居民身份证"},
      {"照片", "相片"},
      {"头像", "相片"},
      {"插入证件", "请将证件放在读卡器上"},
      {"放置证件", "请将证件放在读卡器上"},
      {"取出证件", "取下证件后重新放好"},
      {"目录", "文件夹"},
      {"档案", "文件"},
      {"设备标志", "设备标识"},
      {"动态库", "厂商库"},
      {"接口库", "厂商库"},
      {"虚拟读卡器", "模拟读卡器"},
      {"服务器", "读卡服务"},
      {"后台", "读卡服务"},
      {"白名单", "允许的网站"},
      {"失效", "已过期"},
      {"永久", "长期"},
      {"永居证", "外国人永久居留身份证"},
  };
  for (const auto& [number, text] : ChineseTexts()) {
    for (const auto& word : words) {
      // 永久 stands in the foreign permanent resident card's own name.
      std::string rest = text;
      for (size_t at; (at = rest.find("永久居留")) != std::string::npos;) rest.erase(at, 12);
      EXPECT_EQ(rest.find(word.not_this), std::string::npos)
          << number << "=" << text << ": " << word.not_this << " is said " << word.but;
    }
    // A residence permit is always the permit for Hong Kong, Macao and Taiwan residents.
    for (size_t at = text.find("居住证"); at != std::string::npos;
         at = text.find("居住证", at + 1)) {
      EXPECT_TRUE(at >= 15 && text.compare(at - 15, 15, "港澳台居民") == 0)
          << number << "=" << text << ": 居住证 is said 港澳台居民居住证";
    }
  }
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
