// The operator's language for one run: which catalogue gives the texts of the tool, the service
// and the module.
//
// The rule: --lang names the catalogue; else the locale of the environment decides, by the
// first of LC_ALL, LC_MESSAGES and LANG that is set and not empty (as the C library reads
// them): a value that begins with "zh" is Chinese, one that begins with "en" is English;
// anything else ("C", "POSIX", another language), and no locale at all, is Chinese, the
// module's own language. Facts in, a verdict out: reading the environment is the caller's.
#ifndef CARDLINK_SESSION_LANGUAGE_H_
#define CARDLINK_SESSION_LANGUAGE_H_

#include <string>

namespace cardlink {

// The locale variables of the environment; empty when unset.
struct LocaleVariables {
  std::string lcAll;
  std::string lcMessages;
  std::string lang;
  static LocaleVariables FromEnvironment();
};

struct LanguageChoice {
  // A catalogue name of the program folder's lang/ ("zh_CN", "en"), or what --lang gave: a
  // name or a file path.
  std::string catalogue;
  // What decided: "--lang", "LC_ALL", "LC_MESSAGES", "LANG", or "default".
  std::string decidedBy;
  // Whether the module's texts are translated through the catalogue. They are unless the run
  // is in the module's own language by default: then the module shows its own texts.
  bool translateModule = false;
};

LanguageChoice ChooseLanguage(const std::string& langOption, const LocaleVariables& locale);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_LANGUAGE_H_
