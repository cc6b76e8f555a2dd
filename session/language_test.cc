// The language rule: --lang, else the first locale variable set, else Chinese.
#include "session/language.h"

#include "gtest/gtest.h"

namespace cardlink {
namespace {

TEST(ChooseLanguageTest, OptionThenFirstLocaleVariableThenChinese) {
  struct Case {
    const char* lang;  // --lang
    LocaleVariables locale;
    const char* catalogue;
    const char* decidedBy;
    bool translateModule;
  } cases[] = {
      {"", {"", "", ""}, "zh_CN", "default", false},
      {"", {"", "", "C"}, "zh_CN", "default", false},
      {"", {"", "", "C.UTF-8"}, "zh_CN", "default", false},
      {"", {"", "", "POSIX"}, "zh_CN", "default", false},
      {"", {"", "", "fr_FR.UTF-8"}, "zh_CN", "default", false},
      {"", {"", "", "zh_CN.UTF-8"}, "zh_CN", "LANG", false},
      {"", {"", "", "zh_TW.UTF-8"}, "zh_CN", "LANG", false},
      {"", {"", "", "en_US.UTF-8"}, "en", "LANG", true},
      {"", {"", "", "en"}, "en", "LANG", true},
      // LC_MESSAGES before LANG, LC_ALL before both; the first one set decides, even for C.
      {"", {"", "en_GB.UTF-8", "zh_CN.UTF-8"}, "en", "LC_MESSAGES", true},
      {"", {"", "zh_CN.UTF-8", "en_US.UTF-8"}, "zh_CN", "LC_MESSAGES", false},
      {"", {"en_US.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8"}, "en", "LC_ALL", true},
      {"", {"C", "", "en_US.UTF-8"}, "zh_CN", "default", false},
      // --lang wins over any locale, and always translates the module's texts.
      {"en", {"zh_CN.UTF-8", "", ""}, "en", "--lang", true},
      {"zh_CN", {"", "", "en_US.UTF-8"}, "zh_CN", "--lang", true},
      {"./fr.ini", {"", "", ""}, "./fr.ini", "--lang", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " LC_ALL=" + c.locale.lcAll +
                 " LC_MESSAGES=" + c.locale.lcMessages + " LANG=" + c.locale.lang);
    LanguageChoice choice = ChooseLanguage(c.lang, c.locale);
    EXPECT_EQ(choice.catalogue, c.catalogue);
    EXPECT_EQ(choice.decidedBy, c.decidedBy);
    EXPECT_EQ(choice.translateModule, c.translateModule);
  }
}

}  // namespace
}  // namespace cardlink
