// The reader's settings as the module reads them, for `cardlink config` and `cardlink check`.
//
// Every key of the module's key table (init/device_config.h) with its file, the text that
// stands in the file (if any), the value the module reads from it, and a warning when that
// text is not a plain decimal number, does not fit in 32 bits, or lies outside the key's
// range.
#ifndef CARDLINK_SESSION_CONFIG_REPORT_H_
#define CARDLINK_SESSION_CONFIG_REPORT_H_

#include <string>
#include <vector>

#include "init/device_config.h"
#include "session/output.h"

namespace cardlink {

struct ConfigEntry {
  const sdt_config::Key* key = nullptr;
  std::string file;  // the file the module reads the key from
  // The file exists but is not read (not a regular file, too large): why; the key then has
  // its default (session/ignored_files.h).
  std::string fileNotRead;
  bool present = false;
  std::string text;  // the value's text in the file, when present
  int value = 0;     // as the module reads it
  std::string warning;
  // "FILE [section] key=text: warning"
  std::string Describe() const;
};

// The keys of the device configuration file `deviceFile` and of the shared hardware file
// (relative to the current folder), in the key table's order.
std::vector<ConfigEntry> ReadConfig(const std::string& deviceFile);

// Why `text`, read for `key`, is not what the module expects, or empty.
std::string ConfigWarning(const sdt_config::Key& key, const std::string& text, int value);

// When the find tries and waits of these settings add up to more than a minute per read: how
// long a read without a card then waits at least, under the device lock; else empty.
std::string ReadDurationWarning(const std::vector<ConfigEntry>& entries);

Json ConfigJson(const std::string& deviceFile, const std::vector<ConfigEntry>& entries);
void PrintConfig(const std::string& deviceFile, const std::vector<ConfigEntry>& entries);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_CONFIG_REPORT_H_
