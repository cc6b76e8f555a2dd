// The module's conventions: source key, operator-text rule and the diagnostic trace.
#include "plugin/conventions.h"

#include "host/utility.h"
#include "plugin/cardlink_SDT.h"

namespace sdt_conventions {

const char kSourceKey[] = ".\\cardlink_SDT";

std::string OperatorText(int number, const char* defaultText) {
  // Only 936 with translation off skips the catalogue: 936 and 0 return defaultText, while 936 and
  // 1, or 1252 and 0, go through translateCode.
  if (g_systemLanguageCode != 936 || g_enableTranslate != 0) {
    return translateCode(kSourceKey, number, defaultText);
  }
  // Builds a std::string, so defaultText must not be null here.
  return defaultText;
}

void WriteTraceLine(const std::string& message) {
  DebugTrace(5, "%s [%s-%d-%d] %s", RQString::GetTimeString("%H:%M:%S", true).c_str(), "sdt",
             static_cast<int>(getThreadBizId()), static_cast<int>(GetCurrentThreadId()),
             message.c_str());
}

}  // namespace sdt_conventions

void CCardReader_SDT::WriteTraceLine(const std::string& message) const {
  sdt_conventions::WriteTraceLine(message);
}

std::string CCardReader_SDT::DevConfigFile() { return getDevConfigFile(getDeviceDir()); }
