// The identity read's first steps on an entry table of scripted vendor calls, without a
// reader: what the find and select leave as the last result, which notice they show, when the
// security module is reset, that the reported lengths never pass a buffer, and the decoder's
// mode by the kind of port.
#include "read/identity_steps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "device/result_codes.h"
#include "host/host_settings.h"
#include "tests/support/test_support.h"

namespace {

// The scripted results of SDT_StartFindIDCard and SDT_SelectIDCard, and what was called.
std::deque<int> g_finds;
std::deque<int> g_selects;
std::vector<std::string> g_calls;

int Next(std::deque<int>* results) {
  if (results->empty()) return kSdtNoCard;
  const int result = results->front();
  results->pop_front();
  return result;
}

int SDT_CALL Find(int, unsigned char*, int) {
  g_calls.push_back("find");
  return Next(&g_finds);
}
int SDT_CALL Select(int, unsigned char*, int) {
  g_calls.push_back("select");
  return Next(&g_selects);
}
int SDT_CALL ResetSam(int, int) {
  g_calls.push_back("reset");
  return kSdtSuccess;
}
// A library that reports more than each buffer holds.
int SDT_CALL ReadBase(int, unsigned char*, unsigned int* textLength, unsigned char*,
                      unsigned int* photoLength, int) {
  *textLength = 100000;
  *photoLength = 100000;
  return kSdtSuccess;
}
int SDT_CALL ReadNewApp(int, unsigned char*, unsigned int* length, int) {
  *length = 100000;
  return 1;
}
// A decoder that notes its mode and decodes nothing.
int g_decodeMode = 0;
int SDT_CALL Decode(char*, int mode) {
  g_decodeMode = mode;
  return -1;
}

class IdentityStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_finds.clear();
    g_selects.clear();
    g_calls.clear();
    std::memset(&entries_, 0, sizeof entries_);
    entries_.SDT_StartFindIDCard = Find;
    entries_.SDT_SelectIDCard = Select;
    entries_.SDT_ResetSAM = ResetSam;
    entries_.SDT_ReadBaseMsg = ReadBase;
    entries_.SDT_ReadNewAppMsg = ReadNewApp;
    entries_.GetBmp = Decode;
    HostSettings::SetMessageBoxHandler([this](const MessageBoxCall& call) {
      notices_.push_back(call.text);
      return 0;
    });
  }
  void TearDown() override { HostSettings::SetMessageBoxHandler(nullptr); }

  sdt_read::ReadSetup Setup(int tries) { return {&entries_, 1001, 0, tries, 0}; }

  SdtEntryTable entries_;
  std::vector<std::string> notices_;
  int lastResult_ = kSdtSuccess;
};

TEST_F(IdentityStepsTest, FindAndSelectEndsWithItsLastResultAndNoticeOrNone) {
  struct Case {
    const char* name;
    int tries;
    std::deque<int> finds;
    std::deque<int> selects;
    bool selected;
    int lastResult;  // kSdtSuccess: left as it was
    bool notice;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"found and selected",
       1,
       {kSdtCardFound},
       {kSdtSuccess},
       true,
       kSdtSuccess,
       false,
       {"find", "select"}},
      {"no card: no notice",
       2,
       {kSdtNoCard, kSdtNoCard},
       {},
       false,
       kSdtNoCard,
       false,
       {"find", "find"}},
      {"a reset asked for, then found",
       2,
       {kSdtSamWantsReset, kSdtCardFound},
       {kSdtSuccess},
       true,
       kSdtSuccess,
       false,
       {"find", "reset", "find", "select"}},
      {"select fails on the last try", 1, {kSdtCardFound}, {1}, false, 1, true, {"find", "select"}},
      {"144 from the last find counts as selected",
       1,
       {kSdtSuccess},
       {},
       true,
       kSdtSuccess,
       false,
       {"find"}},
      {"another find result", 1, {7}, {}, false, 7, true, {"find"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_finds = c.finds;
    g_selects = c.selects;
    g_calls.clear();
    notices_.clear();
    lastResult_ = kSdtSuccess;
    sdt_read::ReadReport report(&lastResult_, 0);
    EXPECT_EQ(sdt_read::FindAndSelect(Setup(c.tries), &report), c.selected);
    EXPECT_EQ(lastResult_, c.lastResult);
    EXPECT_EQ(g_calls, c.calls);
    if (c.notice) {
      EXPECT_EQ(notices_, std::vector<std::string>{sdt_device::ResultText(c.lastResult)});
    } else {
      EXPECT_TRUE(notices_.empty());
    }
  }
}

TEST_F(IdentityStepsTest, ReadMessagesKeepsTheLengthsWithinTheBuffers) {
  sdt_read::CardMessages messages;
  std::memset(&messages, 0, sizeof messages);
  sdt_read::ReadReport report(&lastResult_, 0);
  ASSERT_TRUE(sdt_read::ReadMessages(Setup(1), &messages, &report));
  EXPECT_EQ(messages.textLength, sizeof messages.text);
  EXPECT_EQ(messages.photoLength, sizeof messages.photo);
  EXPECT_EQ(messages.additionalLength, sizeof messages.additional);
  // The additional message's failure is no failure of the read.
  EXPECT_EQ(lastResult_, kSdtSuccess);
  EXPECT_TRUE(notices_.empty());
}

// The decoder's mode names the kind of port: 2 for USB, which begins at 1001; 1 below it.
TEST_F(IdentityStepsTest, DecodeModeIs2FromPort1001) {
  testsupport::ScratchDir scratch;  // where the failed decode's remains would be removed
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(scratch.path());
  const struct {
    int port;
    int mode;
  } cases[] = {{1, 1}, {1000, 1}, {1001, 2}, {1016, 2}};
  for (const auto& c : cases) {
    g_decodeMode = 0;
    sdt_read::ReadSetup setup{&entries_, c.port, 0, 1, 0};
    sdt_read::PhotoDigest photo;
    sdt_read::ReadReport report(&lastResult_, 0);
    EXPECT_FALSE(sdt_read::DecodePhoto(setup, "photo.bmp", &photo, &report));
    EXPECT_EQ(c.mode, g_decodeMode) << c.port;
  }
  std::filesystem::current_path(previous);
}

}  // namespace
