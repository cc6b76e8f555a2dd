// The settings report.
#include "session/config_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/host_settings.h"
#include "host/utility.h"
#include "session/ignored_files.h"
#include "session/texts.h"
#include "vendor/sdtapi.h"

namespace cardlink {
namespace {

using sdt_config::Key;

// The values each key is meant to hold; anything else works in some way, but rarely as meant.
struct Range {
  // Compared with a key's name character for character; a key that has no row here is not held to
  // a range.
  const char* name;
  // Both ends of a span belong to it. Keep the spans ascending: a warning quotes the first span's
  // start and the last span's end as the limits.
  std::vector<std::pair<long long, long long>> spans;
  Text meaning;
};

// The id is the index into the key table, so a changed maximum there moves the range and its
// warning along with it.
long long Maximum(sdt_config::KeyId id) { return sdt_config::kKeys[id].maximum; }

// Built at the first call and kept for the life of the process, so the reference handed out stays
// valid.
const std::vector<Range>& Ranges() {
  static const std::vector<Range> ranges = {
      {"start", {{-1, -1}, {kSdtFirstSerialPort, kSdtLastSerialPort}}, Text::kRangeStart},
      {"fix",
       {{-1, -1}, {kSdtFirstSerialPort, kSdtLastSerialPort}, {kSdtFirstUsbPort, kSdtLastUsbPort}},
       Text::kRangeFix},
      {"combaud",
       {{0, 0}, {9600, 9600}, {19200, 19200}, {38400, 38400}, {57600, 57600}, {115200, 115200}},
       Text::kRangeBaud},
      {"openinif", {{0, 1}}, Text::kRangeFlag},
      {"check-dev-id", {{0, 1}}, Text::kRangeFlag},
      // The module's own maximum ends these ranges: a larger value counts as it.
      {"try-find-card-count", {{1, Maximum(sdt_config::kTryFindCardCount)}}, Text::kRangeTries},
      {"debug", {{0, 1}}, Text::kRangeFlag},
      {"try-find-card-delay",
       {{0, Maximum(sdt_config::kTryFindCardDelay)}},
       Text::kRangeMilliseconds},
      {"read-delay", {{0, Maximum(sdt_config::kReadDelay)}}, Text::kRangeMilliseconds},
      {"enable-try-port-when-fail", {{0, 1}}, Text::kRangeFlag},
      {"OPEN_WHEN_EACH_READ", {{0, 1}}, Text::kRangeFlag},
      {"reset", {{-1, 1}}, Text::kRangeReset},
      {"notify_2nd_read_event", {{0, 1}}, Text::kRangeFlag},
  };
  return ranges;
}

// Strips blanks at the ends only: "1 2" keeps its inner space and later fails as a number. Text
// that is all blanks returns early, because substr() from npos would throw.
std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string FileOf(const Key& key, const std::string& deviceFile) {
  if (key.file == sdt_config::File::kDevice) return deviceFile;
  return Absolute("config/hardware.ini");
}

// The text of the key in its file; false when the key is absent.
bool ReadText(const Key& key, const std::string& deviceFile, std::string* text) {
  const char* file =
      key.file == sdt_config::File::kShared ? sdt_config::kSharedHardwareFile : deviceFile.c_str();
  // Two different defaults tell an absent key from one that holds either of them.
  char first[1024] = {0};
  char second[1024] = {0};
  pnxGetPrivateProfileString(key.section, key.name, "\x01", first, sizeof first, file);
  pnxGetPrivateProfileString(key.section, key.name, "\x02", second, sizeof second, file);
  // A key holding 5 gives "5" both times and counts as present; an absent one gives the two
  // defaults, which differ, and `*text` is left untouched.
  if (std::strcmp(first, second) != 0) return false;
  *text = first;
  return true;
}

}  // namespace

// Tests run from form to size to range, and the first that fails gives the warning. The range is
// judged on the number in the text, not on `value`, which ReadConfig() has already held to the
// maximum: with a maximum of 1000, a text of 5000 arrives with value 1000 and still has to warn.
std::string ConfigWarning(const Key& key, const std::string& text, int value) {
  std::string number = Trimmed(text);
  // Index of the first digit, 1 after a minus sign. An empty text or a lone "-" has nothing beyond
  // it and is not decimal; neither is "+5".
  size_t digits = number.size() > 0 && number[0] == '-' ? 1 : 0;
  bool decimal =
      number.size() > digits && number.find_first_not_of("0123456789", digits) == std::string::npos;
  const std::string read = std::to_string(value);
  if (!decimal) return Say(Text::kWarnNotDecimal, {read});
  long long parsed = 0;
  // Ten digits at most keep std::stoll from throwing on overflow; the exact limits come after it.
  // 2147483648 has ten digits, so it is parsed and then turned down.
  bool fits = number.size() - digits <= 10;
  if (fits) {
    parsed = std::stoll(number);
    fits = parsed >= -2147483648LL && parsed <= 2147483647LL;
  }
  if (!fits) return Say(Text::kWarnNot32Bit, {read});
  for (const Range& range : Ranges()) {
    if (std::strcmp(range.name, key.name) != 0) continue;
    for (const auto& span : range.spans) {
      // One matching span is enough. For "combaud", 9600 passes while 9601 lies between two spans
      // and warns.
      if (parsed >= span.first && parsed <= span.second) return std::string();
    }
    // Its first and last values, for the meanings that name them.
    const std::string first = std::to_string(range.spans.front().first);
    const std::string last = std::to_string(range.spans.back().second);
    return Say(Text::kWarnOutOfRange, {Say(range.meaning, {first, last})});
  }
  return std::string();
}

std::string ConfigEntry::Describe() const {
  return SayLabelled(file + " [" + key->section + "] " + key->name + "=" + text, warning);
}

// Each entry points into the key table instead of copying its key, and entries[id] belongs to the
// key with that id.
std::vector<ConfigEntry> ReadConfig(const std::string& deviceFile) {
  std::vector<ConfigEntry> entries;
  for (int id = 0; id < sdt_config::kKeyCount; ++id) {
    const Key& key = sdt_config::kKeys[id];
    ConfigEntry entry;
    entry.key = &key;
    entry.file = FileOf(key, deviceFile);
    // As the module uses it: read, then held to the key's maximum.
    auto keyId = static_cast<sdt_config::KeyId>(id);
    entry.value = sdt_config::WithinMaximum(keyId, sdt_config::ReadInt(keyId, deviceFile));
    entry.fileNotRead = NotReadReason(entry.file);
    entry.present = ReadText(key, deviceFile, &entry.text);
    // Converted before the warning is made, so that the text kept and the text judged are the same
    // UTF-8.
    if (entry.present) entry.text = GbkToUtf8(entry.text);
    // Only a present key is judged: the empty text of an absent one would be reported as not
    // decimal.
    if (entry.present) entry.warning = ConfigWarning(key, entry.text, entry.value);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string ReadDurationWarning(const std::vector<ConfigEntry>& entries) {
  // These stand when `entries` lacks a key. They are 64-bit because the product of two int
  // settings can exceed an int.
  long long tries = 1, delay = 0, pause = 0;
  for (const ConfigEntry& entry : entries) {
    const std::string name = entry.key->name;
    // A count of zero or less is reckoned as one try, and negative waits below as none, so no
    // setting can lower the sum.
    if (name == "try-find-card-count") tries = std::max(1, entry.value);
    if (name == "try-find-card-delay") delay = std::max(0, entry.value);
    if (name == "read-delay") pause = std::max(0, entry.value);
  }
  // Before each find try the module waits the delay; after the read the pause.
  const long long waitMs = tries * delay + pause;
  constexpr long long kMinuteMs = 60 * 1000;
  // Exactly 60000 ms, such as 200 tries of 300 ms, gives no warning.
  if (waitMs <= kMinuteMs) return std::string();
  // Rounded up to whole seconds: 60001 ms becomes 61 s, not a misleading 60 s.
  const long long seconds = (waitMs + 999) / 1000;
  const std::string duration = SayDuration(seconds);
  return Say(Text::kReadDurationWarning,
             {std::to_string(tries), std::to_string(delay), std::to_string(pause),
              Say(Text::kReadDurationWaits, {duration})});
}

// A null "text" marks an absent key, which an empty string could not tell from a key present
// without a value.
Json ConfigJson(const std::string& deviceFile, const std::vector<ConfigEntry>& entries) {
  Json keys = Json::array();
  for (const ConfigEntry& entry : entries) {
    const Key& key = *entry.key;
    Json item = {
        {"file", entry.file},
        {"section", key.section},
        {"key", key.name},
        {"text", entry.present ? Json(entry.text) : Json(nullptr)},
        {"fileRead", entry.fileNotRead.empty()},
        {"value", entry.value},
        {"default", key.isText ? Json(key.defaultText) : Json(key.defaultValue)},
        {"read", key.moment == sdt_config::Moment::kEveryInitialization ? "every initialisation"
                                                                        : "once per process"},
        {"warning", entry.warning}};
    keys.push_back(item);
  }
  return {{"deviceConfig", deviceFile},
          {"sharedFile", Absolute("config/hardware.ini")},
          {"keys", keys}};
}

void PrintConfig(const std::string& deviceFile, const std::vector<ConfigEntry>& entries) {
  std::printf("%s\n",
              SayLabelled(Say(Text::kLabelDeviceConfiguration), Printable(deviceFile)).c_str());
  std::printf(
      "%s\n",
      SayLabelled(Say(Text::kLabelSharedFile), Printable(Absolute("config/hardware.ini"))).c_str());
  // The columns are laid out by the terminal's widths: a Chinese heading takes two a character.
  auto row = [](const std::string& file, const std::string& section, const std::string& key,
                const std::string& value, const std::string& inFile) {
    // The last column is not padded, since nothing follows it.
    std::printf("%s %s %s %s %s\n", PadToColumns(file, 10).c_str(),
                PadToColumns(section, 8).c_str(), PadToColumns(key, 26).c_str(),
                PadToColumns(value, 12).c_str(), inFile.c_str());
  };
  // The headings go through the same lambda as the entries, so both share the column widths.
  row(Say(Text::kConfigColumnFile), Say(Text::kConfigColumnSection), Say(Text::kConfigColumnKey),
      Say(Text::kConfigColumnValue), Say(Text::kConfigColumnInFile));
  for (const ConfigEntry& entry : entries) {
    const Key& key = *entry.key;
    // The value column shows what the module uses and the last one the raw text, so a value cut to
    // its maximum shows as two different numbers. Without a text, the last column tells a key
    // absent from its file from a file that was not read.
    row(Say(key.file == sdt_config::File::kDevice ? Text::kConfigFileDevice
                                                  : Text::kConfigFileShared),
        key.section, key.name, std::to_string(entry.value),
        entry.present               ? Printable(entry.text)
        : entry.fileNotRead.empty() ? Say(Text::kLineAbsentDefault)
                                    : Say(Text::kLineFileNotReadDefault));
  }
}

}  // namespace cardlink
