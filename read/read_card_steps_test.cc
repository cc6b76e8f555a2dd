// readCard's steps without a reader: the readSN options (negative ones included), the record
// appended after what the caller's vector held, what the listeners get, how a read's result is
// told, and the serial-number step on a scripted exchange (so also where no serial line is).
#include "read/read_card_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/module_texts.h"
#include "device/result_codes.h"
#include "host/host_settings.h"
#include "plugin/conventions.h"

namespace {

using Strings = std::vector<std::string>;

class ReadCardStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostSettings::SetMessageBoxHandler([this](const MessageBoxCall& call) {
      boxes_.push_back(call);
      return 0;
    });
    HostSettings::SetTraceSink([this](int, const std::string& line) { traces_.push_back(line); });
  }
  void TearDown() override {
    HostSettings::SetMessageBoxHandler(nullptr);
    HostSettings::SetTraceSink(nullptr);
  }

  Strings Notices() const {
    Strings texts;
    for (const MessageBoxCall& box : boxes_) texts.push_back(box.text);
    return texts;
  }
  static std::string Text(const sdt_texts::Message& message) {
    return sdt_conventions::OperatorText(message.number, message.defaultText);
  }

  std::vector<MessageBoxCall> boxes_;
  Strings traces_;
  int lastResult_ = kSdtSuccess;
};

TEST(ReadSnOptionsTest, DigitsAreCsRemainderAndQuotient) {
  struct Case {
    int readSN;
    int units;
    int tens;
    bool serial;
    bool icAfterFailure;
  };
  const Case cases[] = {
      {0, 0, 0, false, false},   {1, 1, 0, true, false},    {2, 2, 0, true, false},
      {7, 7, 0, true, false},    {10, 0, 1, false, true},   {12, 2, 1, true, true},
      {21, 1, 2, true, true},    {-1, -1, 0, true, false},  {-2, -2, 0, true, false},
      {-10, 0, -1, false, true}, {-12, -2, -1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readSN);
    const sdt_read::ReadSnOptions options(c.readSN);
    EXPECT_EQ(options.unitsDigit, c.units);
    EXPECT_EQ(options.tensDigit, c.tens);
    EXPECT_EQ(options.readsSerialNumber(), c.serial);
    EXPECT_EQ(options.readsIcCardAfterFailure(), c.icAfterFailure);
  }
}

TEST_F(ReadCardStepsTest, RecordIsAppendedAfterWhatTheVectorHeldAndListenersGetOnlyIt) {
  PERSONINFOA record;
  const sdt_read::CardMessage card{};
  Strings out = {"earlier", "strings"};
  const size_t first = sdt_read::AppendRecord(&record, card, &out);
  ASSERT_EQ(first, 2u);
  ASSERT_EQ(out.size(), 15u);
  EXPECT_EQ(out[0], "earlier");
  EXPECT_EQ(out[1], "strings");
  out[first + 4] = "this read's number";

  const Strings* heard = nullptr;
  Strings strings;
  const auto listener = [&](Strings& given) {
    heard = &given;
    strings = given;
  };
  sdt_read::NotifyThisRead(out, first, listener);
  EXPECT_NE(heard, &out);
  EXPECT_EQ(strings, Strings(out.begin() + 2, out.end()));

  Strings fresh;
  ASSERT_EQ(sdt_read::AppendRecord(&record, card, &fresh), 0u);
  sdt_read::NotifyThisRead(fresh, 0, listener);
  EXPECT_EQ(heard, &fresh) << "a vector that held nothing reaches the listeners itself";
}

TEST_F(ReadCardStepsTest, ReadResultIsToldByTheLastResultAndANoticeWhenAskedFor) {
  constexpr int kKept = 7;
  struct Case {
    const char* name;
    bool success;
    bool photoFiled;
    bool promptError;
    int lastResult;
    bool notice;
  };
  const Case cases[] = {
      {"read and filed", true, true, true, kKept, false},
      {"photo not filed", true, false, true, sdt_device::kPhotoNotFiled, true},
      {"photo not filed, silent", true, false, false, sdt_device::kPhotoNotFiled, false},
      {"read failed", false, false, true, kKept, true},
      {"read failed, silent", false, false, false, kKept, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    lastResult_ = kKept;
    sdt_read::ReadReport report(&lastResult_, 0);
    sdt_read::TellReadResult(c.success, c.photoFiled, c.promptError, &report);
    EXPECT_EQ(lastResult_, c.lastResult);
    if (!c.notice) {
      EXPECT_TRUE(boxes_.empty());
    } else if (c.success) {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].form, MessageBoxCall::kFailure);
      EXPECT_EQ(boxes_[0].text, sdt_device::ResultText(sdt_device::kPhotoNotFiled));
    } else {
      EXPECT_EQ(Notices(), Strings{Text(sdt_texts::kReadFailed)});
    }
  }
}

TEST_F(ReadCardStepsTest, OnlyTheIdentityCardIsAccepted) {
  EXPECT_TRUE(sdt_read::AcceptCardType(HW_CARD_2ND_ID, true));
  EXPECT_FALSE(sdt_read::AcceptCardType(static_cast<HW_CARD_TYPE>(2), false));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_FALSE(sdt_read::AcceptCardType(static_cast<HW_CARD_TYPE>(2), true));
  EXPECT_EQ(Notices(), Strings{Text(sdt_texts::kCardTypeUnsupported)});
}

// The serial-number step on a scripted exchange: element 12 and the result by the units digit.
TEST_F(ReadCardStepsTest, SerialNumberStepByTheUnitsDigit) {
  std::vector<unsigned char> good(14, 0);
  const unsigned char serial[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  std::copy(serial, serial + 8, good.begin() + 4);
  std::vector<unsigned char> refused = good;
  refused[3] = 1;
  struct Case {
    const char* name;
    bool exchanged;
    std::vector<unsigned char> reply;
    int unitsDigit;
    bool promptError;
    bool result;
    std::string serialNumber;
    bool notice553;
  };
  const std::vector<Case> cases = {
      {"read, required", true, good, 2, true, true, "0123456789abcdef", false},
      {"read, optional", true, good, 1, true, true, "0123456789abcdef", false},
      {"refused reply, optional", true, refused, 1, true, true, "", false},
      {"refused reply, required", true, refused, 2, true, false, "", true},
      {"no exchange, required, silent", false, {}, 2, false, false, "", false},
      {"no exchange, negative digit", false, {}, -2, true, true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    traces_.clear();
    int exchanges = 0;
    const sdt_read::SerialExchange exchange = [&](const unsigned char* frame,
                                                  const sdt_serial::ReplyExamination& examine) {
      EXPECT_EQ(frame, sdt_serial::kSerialNumberFrame);
      ++exchanges;
      if (!c.exchanged) return false;
      examine(0, c.reply.data(), static_cast<int>(c.reply.size()));
      return true;
    };
    std::string serialNumber;
    EXPECT_EQ(sdt_read::ReadSerialNumber(exchange, 1001, c.unitsDigit, c.promptError, &serialNumber,
                                         sdt_read::ReadReport(&lastResult_, 1)),
              c.result);
    EXPECT_EQ(exchanges, 1);
    EXPECT_EQ(serialNumber, c.serialNumber);
    EXPECT_EQ(Notices(), c.notice553 ? Strings{Text(sdt_texts::kIcNumberFailed)} : Strings{});
    // The exchange's line only when one took place.
    ASSERT_EQ(traces_.size(), c.exchanged ? 2u : 1u);
    if (c.exchanged) {
      EXPECT_NE(traces_[1].find("read2ndSN open port[1001] return 0, 2ndSN=" + c.serialNumber),
                std::string::npos);
    }
  }
  EXPECT_EQ(lastResult_, kSdtSuccess);
}

}  // namespace
