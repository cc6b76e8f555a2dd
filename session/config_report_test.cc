// The warning of settings under which one read waits more than a minute.
#include "session/config_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/texts.h"

namespace cardlink {
namespace {

// The key table's entries with the three timing values.
std::vector<ConfigEntry> Timing(int tries, int delay, int pause) {
  std::vector<ConfigEntry> entries;
  for (int id = 0; id < sdt_config::kKeyCount; ++id) {
    ConfigEntry entry;
    entry.key = &sdt_config::kKeys[id];
    const std::string name = entry.key->name;
    entry.value = name == "try-find-card-count"   ? tries
                  : name == "try-find-card-delay" ? delay
                  : name == "read-delay"          ? pause
                                                  : entry.key->defaultValue;
    entries.push_back(entry);
  }
  return entries;
}

TEST(ReadDurationWarningTest, MoreThanAMinutePerRead) {
  LoadTexts(CARDLINK_LANG_DIR "/en.ini", "");
  const struct {
    int tries, delay, pause;
    const char* warning;  // a part of it, or "" for none
  } cases[] = {
      {1, 300, 0, ""},    // the defaults
      {200, 300, 0, ""},  // 60 s exactly
      {200, 300, 1, "waits 61 s (0 h 1 min 1 s)"},
      {1000, 2000, 0, "waits 2000 s (0 h 33 min 20 s)"},
      {1000, 10000, 10000, "waits 10010 s (2 h 46 min 50 s)"},            // the maximums
      {0, 70000, 0, "try-find-card-count=1, try-find-card-delay=70000"},  // one try at least
      {5, -1, 0, ""},  // a negative delay waits nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tries) + " x " + std::to_string(c.delay) + " + " +
                 std::to_string(c.pause));
    const std::string warning = ReadDurationWarning(Timing(c.tries, c.delay, c.pause));
    if (std::string(c.warning).empty()) {
      EXPECT_EQ(warning, "");
    } else {
      EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
      EXPECT_NE(warning.find("more than a minute per read"), std::string::npos) << warning;
    }
  }
}

}  // namespace
}  // namespace cardlink
