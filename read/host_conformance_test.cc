// What the module relies on of the host, and nothing more: the 296-byte identity record, a
// parser and a file move whose results mean nothing, a toLocal that changes the texts. Each
// case runs on our host and on the strict one (tests/support/strict_host.h); the cases that
// force the strict host's results run on it alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "host/person_info.h"
#include "sim/photo.h"
#include "sim/sim.h"
#include "tests/support/read_fixture.h"

namespace {

using sdtsim::Simulator;
using testsupport::Gbk;

const char kDefaultHeadFile[] = "img\\P110105199003071239.bmp";
const char kDefaultPhoto[] = "img/P110105199003071239.bmp";

// The record as a host built to the host interfaces lays it out, with a guard pattern right
// behind it that no read may touch.
struct GuardedRecord {
  PERSONINFOA record;
  unsigned char guard[64];
};
static_assert(offsetof(GuardedRecord, guard) == 296, "the guard follows the 296-byte record");
constexpr unsigned char kGuardByte = 0xA5;

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

std::string DefaultPortrait() {
  sdtsim::Card card;
  EXPECT_TRUE(sdtsim::SampleCard("default", &card));
  const std::vector<std::uint8_t> bitmap = sdtsim::PortraitOfPhotoMessage(card.photo);
  return std::string(bitmap.begin(), bitmap.end());
}

class HostConformanceTest : public readtest::ReadFixture {
 protected:
  void SetUp() override {
    ReadFixture::SetUp();
    ASSERT_TRUE(Initialize());
  }
  bool Read(std::vector<std::string>& out, bool promptError = false) {
    ClearAll();
    return reader->readCard(out, HW_CARD_2ND_ID, promptError, 0);
  }
};

using OnEachHost = readtest::OnEachHost<HostConformanceTest>;
INSTANTIATE_TEST_SUITE_P(Hosts, OnEachHost, testing::ValuesIn(testhost::Available()),
                         readtest::HostName);

// Whatever the card and however the read ends, nothing behind the caller's record is written.
TEST_P(OnEachHost, RecordGuardSurvivesEveryRead) {
  struct Case {
    const char* what;
    const char* sample;  // null: no card
    char cardType;       // 0: the sample's own
    bool converter;
    long result;
  };
  const Case cases[] = {
      {"resident", "default", 0, true, 0},
      {"permit", "permit", 0, true, 0},
      {"foreign 2017", "foreign-2017", 0, true, 0},
      {"foreign 2023", "foreign-2023", 0, true, -1},
      {"unknown type", "foreign-2023", 'Q', true, -1},
      {"not converted", "default", 0, false, -1},
      {"no card", nullptr, 0, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.sample == nullptr) {
      Simulator::Instance().RemoveCard(1001);
    } else {
      sdtsim::Card card;
      ASSERT_TRUE(sdtsim::SampleCard(c.sample, &card));
      if (c.cardType != 0) card.text[248] = static_cast<std::uint8_t>(c.cardType);
      Simulator::Instance().PlaceCard(1001, card);
    }
    HostSettings::SetGbkConversionAvailable(c.converter);
    GuardedRecord guarded;
    std::memset(guarded.guard, kGuardByte, sizeof guarded.guard);
    ClearAll();
    EXPECT_EQ(reader->GetPersonMsgA(&guarded.record, "photo.bmp"), c.result);
    HostSettings::SetGbkConversionAvailable(true);
    for (unsigned char byte : guarded.guard) ASSERT_EQ(byte, kGuardByte);
  }
}

// The strict host is the one in use where the parameter says so: its parser, conversion and
// move were called by the read.
TEST_P(OnEachHost, TheReadUsesTheHostInUse) {
  std::vector<std::string> out;
  ASSERT_TRUE(Read(out));
  const testhost::StrictCalls calls = testhost::CallsSoFar();
  if (GetParam() == testhost::Host::kStrict) {
    EXPECT_EQ(calls.parses, 1);
    EXPECT_EQ(calls.moves, 2);  // zp.bmp to photo.bmp, photo.bmp to img
    EXPECT_GE(calls.conversions, 1);
  } else {
    EXPECT_EQ(calls.parses, 0);
    EXPECT_EQ(calls.moves, 0);
  }
}

class StrictHostTest : public HostConformanceTest {
 protected:
  void SetUp() override {
    if (testhost::Available().size() < 2) GTEST_SKIP() << "no strict host on this platform";
    testhost::Use(testhost::Host::kStrict);
    HostConformanceTest::SetUp();
  }
};

// The photo is filed when it is at its destination afterwards, whatever the move returned; and
// it is not filed when it is not there, whatever the move returned.
TEST_F(StrictHostTest, PhotoFiledWhateverTheMoveReturns) {
  for (int result : testhost::ResultsInTurn()) {
    SCOPED_TRACE(result);
    testhost::ReturnAlways(result);
    std::filesystem::remove_all("img");
    std::vector<std::string> out;
    ASSERT_TRUE(Read(out));
    EXPECT_EQ(reader->getHeadFileName(), kDefaultHeadFile);
    EXPECT_EQ(FileText(kDefaultPhoto), DefaultPortrait());
    EXPECT_TRUE(testsupport::LastResultIs(*reader, 144));

    std::filesystem::remove_all("img");
    std::ofstream("img") << "the host's own file";
    std::vector<std::string> unfiled;
    EXPECT_TRUE(Read(unfiled));
    EXPECT_EQ(reader->getHeadFileName(), "");
    EXPECT_TRUE(testsupport::LastResultIs(*reader, 244));
    EXPECT_EQ(FileText("img"), "the host's own file");
    std::filesystem::remove("img");
  }
}

// A host that moves by copying (as across file systems) leaves another file at the destination:
// the photo is filed when its bytes are the decoded bitmap's, and not when they are not. A copy
// that leaves its source behind leaves no working file once the read is over either.
TEST_F(StrictHostTest, PhotoMovedByCopyingIsJudgedByItsBytes) {
  const struct {
    const char* name;
    testhost::MoveStyle style;
    bool filed;
  } cases[] = {{"copy", testhost::MoveStyle::kCopy, true},
               {"damaging copy", testhost::MoveStyle::kDamagingCopy, false},
               {"copy keeping the source", testhost::MoveStyle::kCopyKeepingSource, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testhost::MoveBy(c.style);
    std::filesystem::remove_all("img");
    std::vector<std::string> out;
    ASSERT_TRUE(Read(out));
    EXPECT_EQ(reader->getHeadFileName(), c.filed ? kDefaultHeadFile : "");
    EXPECT_TRUE(testsupport::LastResultIs(*reader, c.filed ? 144 : 244));
    if (c.filed) {
      EXPECT_EQ(FileText(kDefaultPhoto), DefaultPortrait());
    }
    EXPECT_FALSE(std::filesystem::exists("photo.bmp"));
    EXPECT_FALSE(std::filesystem::exists("zp.bmp"));
  }
}

// The parse is judged by the record, whatever the parser returned: a record that holds the
// card is read, one that does not (the host could not convert the texts) fails with 242.
TEST_F(StrictHostTest, ParseJudgedByTheRecordWhateverTheParserReturns) {
  for (int result : testhost::ResultsInTurn()) {
    SCOPED_TRACE(result);
    testhost::ReturnAlways(result);
    std::vector<std::string> out;
    ASSERT_TRUE(Read(out));
    ASSERT_EQ(out.size(), 13u);
    EXPECT_EQ(out[0], Gbk("陈思远"));
    EXPECT_EQ(out[4], "110105199003071239");

    HostSettings::SetGbkConversionAvailable(false);
    std::vector<std::string> failed;
    EXPECT_FALSE(Read(failed, true));
    HostSettings::SetGbkConversionAvailable(true);
    EXPECT_TRUE(failed.empty());
    EXPECT_TRUE(testsupport::LastResultIs(*reader, 242));
    EXPECT_EQ(boxes().front().text, Gbk("解析身份证信息失败"));
  }
}

// The strict host's texts carry padding until toLocal takes it off: what reaches the caller
// has been converted, and so has what the parse is judged by.
TEST_F(StrictHostTest, TextsReachTheCallerConverted) {
  PERSONINFOA record;
  ASSERT_EQ(reader->GetPersonMsgA(&record, "photo.bmp"), 0);
  EXPECT_EQ(std::string(record.cardId), "110105199003071239 ");
  std::vector<std::string> out;
  ASSERT_TRUE(Read(out));
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_TRUE(out[i].empty() || out[i].back() != ' ') << "element " << i;
  }
  EXPECT_EQ(out[4], "110105199003071239");
}

// A host whose parser pads its texts (with blanks or NULs) and whose toLocal converts nothing:
// the reads are good, judged and their photos filed by the number without its padding. The
// texts reach the caller as the host's fields hold them, the validity end whole within the 20
// bytes it shares with the host's own data; a foreign card's blank name is no name.
TEST_F(StrictHostTest, PaddedTextsWithoutConversionAreRead) {
  const struct {
    char padding;
    const char* sample;
    const char* number;
    const char* headFile;
    const char* name;  // UTF-8, unpadded
    const char* validityEnd;
  } cases[] = {
      {' ', "default", "110105199003071239", kDefaultHeadFile, "陈思远", "20360601"},
      {'\0', "default", "110105199003071239", kDefaultHeadFile, "陈思远", "20360601"},
      {' ', "foreign-2017", nullptr, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + (c.padding == ' ' ? ", blanks" : ", NULs"));
    testhost::Use(testhost::Host::kStrict);
    testhost::ConvertNothing(c.padding);
    sdtsim::Card card;
    ASSERT_TRUE(sdtsim::SampleCard(c.sample, &card));
    if (c.number == nullptr) {
      // The foreign card without a Chinese name.
      for (int at = 158; at < 188; at += 2) {
        card.text[at] = 0x20;
        card.text[at + 1] = 0x00;
      }
    }
    Simulator::Instance().PlaceCard(1001, card);
    std::filesystem::remove_all("img");
    std::vector<std::string> out;
    ASSERT_TRUE(Read(out));
    ASSERT_EQ(out.size(), 13u);
    EXPECT_TRUE(testsupport::LastResultIs(*reader, 144));
    EXPECT_EQ(testhost::CallsSoFar().conversions, 2);
    auto padded = [&](const std::string& text, size_t width) {
      return c.padding == ' ' ? text + std::string(width - 1 - text.size(), ' ') : text;
    };
    if (c.number == nullptr) {
      EXPECT_EQ(out[4], padded("GBR110079061002", 20));
      EXPECT_EQ(reader->getHeadFileName(), "img\\PGBR110079061002.bmp");
      EXPECT_EQ(out[0], "EXAMPLE-SAMPLEWORTH, JONATHAN ALEXANDER MAXIMILIAN FREDERICK");
      continue;
    }
    EXPECT_EQ(out[4], padded(c.number, 20));
    EXPECT_EQ(out[0], padded(Gbk(c.name), 32));
    EXPECT_EQ(out[8], padded(c.validityEnd, 20));
    EXPECT_EQ(reader->getHeadFileName(), c.headFile);
    EXPECT_EQ(FileText(kDefaultPhoto), DefaultPortrait());
  }
}

}  // namespace
