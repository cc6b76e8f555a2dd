// Conventions shared by every part of the module: the source key under which the host's
// catalogue records the module's texts, the device identifier's key in the host's map, the rule
// that picks an operator text, and the diagnostic trace.
#ifndef CARDLINK_PLUGIN_CONVENTIONS_H_
#define CARDLINK_PLUGIN_CONVENTIONS_H_

#include <string>

#include "host/utility.h"

namespace sdt_conventions {

// The module's source key for translateCode and the host log.
extern const char kSourceKey[];

// The key of the device identifier in the host's information map of the device: cached there
// by the device identifier's read, read back by the health check's log record.
constexpr char kDeviceUniqueIdKey[] = "device-unique-id";

// The operator text of message `number`: translateCode(kSourceKey, number, defaultText) when
// g_systemLanguageCode is not 936 or g_enableTranslate is nonzero, else defaultText.
std::string OperatorText(int number, const char* defaultText);

// Writes one line to the host's trace, with the time, the device's name and the thread's
// business and system identifiers before it.
void WriteTraceLine(const std::string& message);

// Writes one trace line when `debug` is nonzero: the message is formatted with the host's
// RQString::Format from the site's format and values.
template <typename... Args>
void Trace(int debug, const char* format, Args... args) {
  if (debug == 0) return;
  WriteTraceLine(RQString::Format(format, args...));
}

}  // namespace sdt_conventions

#endif  // CARDLINK_PLUGIN_CONVENTIONS_H_
