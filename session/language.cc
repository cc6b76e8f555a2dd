// The language rule.
#include "session/language.h"

#include <cstdlib>

namespace cardlink {
namespace {

constexpr char kChinese[] = "zh_CN";
constexpr char kEnglish[] = "en";

bool BeginsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

LocaleVariables LocaleVariables::FromEnvironment() {
  return {Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG")};
}

LanguageChoice ChooseLanguage(const std::string& langOption, const LocaleVariables& locale) {
  if (!langOption.empty()) return {langOption, "--lang", true};
  const std::pair<const char*, const std::string*> variables[] = {
      {"LC_ALL", &locale.lcAll}, {"LC_MESSAGES", &locale.lcMessages}, {"LANG", &locale.lang}};
  for (const auto& variable : variables) {
    const std::string& value = *variable.second;
    if (value.empty()) continue;
    // The first variable set decides, as for the C library: LC_ALL=C is not English even
    // when LANG says en_US.
    if (BeginsWith(value, "en")) return {kEnglish, variable.first, true};
    return {kChinese, BeginsWith(value, "zh") ? variable.first : "default", false};
  }
  return {kChinese, "default", false};
}

}  // namespace cardlink
