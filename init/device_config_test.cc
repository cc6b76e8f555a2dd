// The device configuration: defaults, process values and when a change is seen.
#include "init/device_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/reader_fixture.h"

namespace {

using namespace sdt_config;

// These tests read the process values afresh, so each one has to start with them unread: a value
// kept from an earlier test would be returned in place of what the file now holds.
class DeviceConfigTest : public ReaderFixture {};

TEST_F(DeviceConfigTest, EmptyOrMissingFileGivesEveryDefault) {
  // The first pass reads a file without the keys, the second no file at all.
  for (bool remove : {false, true}) {
    if (remove) RemoveConfigFile();
    InitSettings s = ReadInitSettings(configPath());
    EXPECT_EQ(-1, s.start);
    EXPECT_EQ(-1, s.fix);
    EXPECT_EQ(0, s.combaud);
    EXPECT_EQ(0, s.openinif);
    EXPECT_EQ(1, s.checkDevId);
    EXPECT_EQ(1, s.tryFindCardCount);
    EXPECT_EQ(0, s.debug);
    EXPECT_EQ(300, s.tryFindCardDelay);
    EXPECT_EQ(0, s.readDelay);
  }
  EXPECT_EQ(1, EnableTryPortWhenFail(configPath()));
  // The table's default for this key is -1, which ResetAfterRead stores as 0.
  EXPECT_EQ(0, ResetAfterRead(configPath()));
  EXPECT_EQ(1, Notify2ndReadEvent(configPath()));
  EXPECT_EQ(0, OpenWhenEachRead());
}

// The position in names is the KeyId, so a new key needs its name here at the same place as in the
// enum and the table; the loop runs to kKeyCount.
TEST_F(DeviceConfigTest, TableHoldsEveryKeyOnceInReadingOrder) {
  const char* names[] = {"start",
                         "fix",
                         "combaud",
                         "openinif",
                         "check-dev-id",
                         "try-find-card-count",
                         "debug",
                         "try-find-card-delay",
                         "read-delay",
                         "enable-try-port-when-fail",
                         "OPEN_WHEN_EACH_READ",
                         "reset",
                         "notify_2nd_read_event"};
  for (int i = 0; i < kKeyCount; ++i) EXPECT_STREQ(names[i], kKeys[i].name);
  EXPECT_EQ(File::kShared, kKeys[kOpenWhenEachRead].file);
  EXPECT_STREQ("COMMON", kKeys[kOpenWhenEachRead].section);
}

TEST_F(DeviceConfigTest, NegativeValuesAreSigned) {
  SetConfig("port", "fix", -1);
  SetConfig("port", "start", -5);
  // ReadInitSettings hands on the raw value: -5 is not turned into port 1 here, which is left to
  // the port search.
  InitSettings s = ReadInitSettings(configPath());
  EXPECT_EQ(-1, s.fix);
  EXPECT_EQ(-5, s.start);
}

TEST_F(DeviceConfigTest, ResetMinusOneIsStoredAsZeroAndReadOnce) {
  SetConfig("common", "reset", -1);
  EXPECT_EQ(0, ResetAfterRead(configPath()));
  SetConfig("common", "reset", 1);
  EXPECT_EQ(0, ResetAfterRead(configPath()));
}

// The module opens the shared file relative to the current directory, so it sees this one only
// while scratch is that directory. The temporary stream closes at the end of the statement, which
// puts the text on disk before the next read.
void WriteShared(const std::string& scratch, const std::string& value) {
  std::filesystem::create_directories(scratch + "/config");
  std::ofstream(scratch + "/config/hardware.ini")
      << "[COMMON]\nOPEN_WHEN_EACH_READ=" << value << "\n";
}

TEST_F(DeviceConfigTest, OpenWhenEachReadFromTheSharedFile) {
  WriteShared(scratchPath(), "-1");
  EXPECT_EQ(-1, OpenWhenEachRead());
  WriteShared(scratchPath(), "1");
  EXPECT_EQ(1, OpenWhenEachRead());  // a stored -1 is read again
  WriteShared(scratchPath(), "0");
  EXPECT_EQ(1, OpenWhenEachRead());  // then kept
}

TEST_F(DeviceConfigTest, LetterTextCountsAsZero) {
  WriteShared(scratchPath(), "yes");
  // atoi gives 0 for text without a leading number; as 0 is not -1, it is also kept.
  EXPECT_EQ(0, OpenWhenEachRead());
}

// The settings that decide how long a read takes count as their maximum above it; the reader's
// use of each value, and its trace of a value cut down, are read/read_card_test.cc's.
TEST(WithinMaximumTest, ValuesAboveTheMaximumCountAsIt) {
  // Each limited key is tried at or just above its limit. The limit works upwards only, so -5
  // stays -5, and kDebug has kNoMaximum, so the largest int passes.
  const struct {
    KeyId id;
    int value;
    int used;
  } cases[] = {
      {kTryFindCardCount, 2147483647, 1000},
      {kTryFindCardCount, 1001, 1000},
      {kTryFindCardCount, 1000, 1000},
      {kTryFindCardDelay, 2147483647, 10000},
      {kTryFindCardDelay, 10001, 10000},
      {kTryFindCardDelay, 10000, 10000},
      {kReadDelay, 2147483647, 10000},
      {kReadDelay, 10001, 10000},
      {kReadDelay, -5, -5},
      {kDebug, 2147483647, 2147483647},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.used, WithinMaximum(c.id, c.value)) << kKeys[c.id].name << "=" << c.value;
  }
}

// Debug shows as the trace of an operation: a SAM identifier read traces its result when on.
TEST_F(DeviceConfigTest, DebugChangeSeenAtNextInitialisationProcessValueNot) {
  auto samReadTraces = [this] {
    // Earlier traces are dropped so that only those of this identifier read count.
    ClearRecords();
    char identifier[128];
    reader->GetSAMIDA(identifier, sizeof identifier);
    return !traces().empty();
  };
  SetConfig("port", "fix", 1001);
  SetConfig("common", "enable-try-port-when-fail", 0);
  ASSERT_TRUE(reader->initialize_impl());
  EXPECT_FALSE(samReadTraces());
  reader->terminate_impl();

  SetConfig("common", "debug", 1);
  SetConfig("common", "enable-try-port-when-fail", 1);
  ASSERT_TRUE(reader->initialize_impl());
  EXPECT_TRUE(samReadTraces());
  // The file holds 1 by now, so the 0 can only have been kept from the first initialisation.
  EXPECT_EQ(0, EnableTryPortWhenFail(configPath()));
}

}  // namespace
