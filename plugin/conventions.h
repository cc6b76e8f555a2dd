// Conventions shared by every part of the module: the source key under which the host's
// catalogue records the module's texts, and the rule that picks an operator text.
#ifndef CARDLINK_PLUGIN_CONVENTIONS_H_
#define CARDLINK_PLUGIN_CONVENTIONS_H_

#include <string>

namespace sdt_conventions {

// The module's source key for translateCode and the host log.
extern const char kSourceKey[];

// The operator text of message `number`: translateCode(kSourceKey, number, defaultText) when
// g_systemLanguageCode is not 936 or g_enableTranslate is nonzero, else defaultText.
std::string OperatorText(int number, const char* defaultText);

}  // namespace sdt_conventions

#endif  // CARDLINK_PLUGIN_CONVENTIONS_H_
