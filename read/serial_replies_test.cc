// Reply parsers of the direct serial reads, and the shape test of ID numbers that may name a
// photo file.
#include "read/serial_replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read/id_number.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The received count is the reply's own size.
constexpr int kWhole = 1 << 30;

// A serial-number reply: `size` bytes, status byte 3, serial bytes 4..11.
Bytes SerialReply(unsigned size, unsigned char status, const Bytes& serial) {
  // The 0xEE filler makes a parser that reads the wrong byte show up in the text. The bounds tests
  // allow replies too short to hold the status or the whole serial number.
  Bytes reply(size, 0xEE);
  if (size > 3) reply[3] = status;
  for (unsigned i = 0; i < serial.size() && 4 + i < size; ++i) reply[4 + i] = serial[i];
  return reply;
}

// An IC-number reply: `size` bytes, start, status, number bytes 5..8, end at byte 10.
Bytes IcReply(unsigned size, unsigned char start, unsigned char status, const Bytes& number,
              unsigned char end) {
  // The filler differs from the start, end and good status bytes, so a position that was not set
  // cannot pass for a valid one.
  Bytes reply(size, 0x11);
  if (size > 0) reply[0] = start;
  if (size > 3) reply[3] = status;
  for (unsigned i = 0; i < number.size() && 5 + i < size; ++i) reply[5 + i] = number[i];
  if (size > 10) reply[10] = end;
  return reply;
}

// Spells the bytes out again instead of comparing the constants with themselves, so an accidental
// edit of a frame fails here.
TEST(SerialFrames, AreTheTwoRequestsByteForByte) {
  const Bytes serial(sdt_serial::kSerialNumberFrame, sdt_serial::kSerialNumberFrame + 8);
  const Bytes ic(sdt_serial::kIcNumberFrame, sdt_serial::kIcNumberFrame + 8);
  EXPECT_EQ(serial, (Bytes{0xAA, 0x00, 0x03, 0x26, 0x26, 0x00, 0x03, 0xBB}));
  EXPECT_EQ(ic, (Bytes{0xAA, 0x00, 0x03, 0x25, 0x26, 0x00, 0x00, 0xBB}));
  // The check byte is the exclusive-or of the length and command bytes.
  for (const Bytes& frame : {serial, ic}) {
    EXPECT_EQ(frame[6], frame[1] ^ frame[2] ^ frame[3] ^ frame[4] ^ frame[5]);
  }
}

// One reply with the verdict expected for it; a rejected case expects the text "untouched".
struct SerialCase {
  const char* what;
  Bytes reply;
  int received;  // kWhole: the reply's size
  bool accepted;
  const char* serial;
};

class SerialNumberReply : public testing::TestWithParam<SerialCase> {};

TEST_P(SerialNumberReply, IsJudgedByLengthAndStatus) {
  const SerialCase& c = GetParam();
  // The parser must leave its output alone on rejection. Starting from a text that no reply can
  // produce makes any write visible.
  std::string serial = "untouched";
  // kWhole is replaced by the real size before the call and never reaches the parser. Other
  // values, such as 13 or -1, are passed as they stand.
  const int received = c.received == kWhole ? static_cast<int>(c.reply.size()) : c.received;
  EXPECT_EQ(sdt_serial::ParseSerialNumberReply(c.reply.data(), received, &serial), c.accepted);
  EXPECT_EQ(serial, c.serial);
}

// Covers every hexadecimal digit once, in ascending order, so swapped bytes, a lost leading zero
// or capital letters would change the expected text.
const Bytes kSerial = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// Fourteen and thirteen bytes lie on either side of the length limit. In the "nothing" case the
// status byte is 0, so the count of 0 is the sole reason for rejection.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialNumberReply,
    testing::Values(
        SerialCase{"exactly14", SerialReply(14, 0, kSerial), kWhole, true, "0123456789abcdef"},
        SerialCase{"long", SerialReply(1024, 0, kSerial), kWhole, true, "0123456789abcdef"},
        SerialCase{"zeros", SerialReply(14, 0, Bytes(8, 0)), kWhole, true, "0000000000000000"},
        SerialCase{"thirteen", SerialReply(13, 0, kSerial), kWhole, false, "untouched"},
        // The buffer holds more than was received: only the count matters.
        SerialCase{"countBelowBuffer", SerialReply(14, 0, kSerial), 13, false, "untouched"},
        SerialCase{"status1", SerialReply(14, 1, kSerial), kWhole, false, "untouched"},
        SerialCase{"statusFF", SerialReply(14, 0xFF, kSerial), kWhole, false, "untouched"},
        SerialCase{"nothing", Bytes(1024, 0), 0, false, "untouched"},
        SerialCase{"failedRecv", SerialReply(14, 0, kSerial), -1, false, "untouched"}),
    [](const testing::TestParamInfo<SerialCase>& info) { return info.param.what; });

struct IcCase {
  const char* what;
  Bytes reply;
  int received;  // kWhole: the reply's size
  bool accepted;
  const char* number;
};

class IcNumberReply : public testing::TestWithParam<IcCase> {};

// Follows the serial-number test, but the cases also vary the start and end bytes, which this
// parser checks.
TEST_P(IcNumberReply, IsJudgedByLengthStatusAndFraming) {
  const IcCase& c = GetParam();
  std::string number = "untouched";
  const int received = c.received == kWhole ? static_cast<int>(c.reply.size()) : c.received;
  EXPECT_EQ(sdt_serial::ParseIcNumberReply(c.reply.data(), received, &number), c.accepted);
  EXPECT_EQ(number, c.number);
}

// Each rejected case departs from the accepted "one" case in a single respect, so it points to the
// check that failed. The ten-byte reply stops just before byte 10, where the end byte belongs.
INSTANTIATE_TEST_SUITE_P(
    Cases, IcNumberReply,
    testing::Values(
        IcCase{"one", IcReply(11, 0xAA, 0, {1, 0, 0, 0}, 0xBB), kWhole, true, "0000000001"},
        IcCase{"max", IcReply(11, 0xAA, 0, {0xFF, 0xFF, 0xFF, 0xFF}, 0xBB), kWhole, true,
               "4294967295"},
        IcCase{"zero", IcReply(11, 0xAA, 0, {0, 0, 0, 0}, 0xBB), kWhole, true, "0000000000"},
        // Byte 5 is the least significant.
        IcCase{"littleEndian", IcReply(16, 0xAA, 0, {0x78, 0x56, 0x34, 0x12}, 0xBB), kWhole, true,
               "0305419896"},
        IcCase{"ten", IcReply(10, 0xAA, 0, {1, 0, 0, 0}, 0xBB), kWhole, false, "untouched"},
        IcCase{"badEnd", IcReply(11, 0xAA, 0, {1, 0, 0, 0}, 0xBC), kWhole, false, "untouched"},
        IcCase{"badStart", IcReply(11, 0xAB, 0, {1, 0, 0, 0}, 0xBB), kWhole, false, "untouched"},
        IcCase{"badStatus", IcReply(11, 0xAA, 2, {1, 0, 0, 0}, 0xBB), kWhole, false, "untouched"},
        IcCase{"failedRecv", IcReply(11, 0xAA, 0, {1, 0, 0, 0}, 0xBB), -1, false, "untouched"}),
    [](const testing::TestParamInfo<IcCase>& info) { return info.param.what; });

// A well-formed number is 17 digits followed by a digit or a capital X, 18 characters in all. The
// cases try one character fewer, one more, and path characters in several places.
TEST(IdNumberShape, OnlyDigitsAndAFinalDigitOrXNameAFile) {
  struct Case {
    // A std::string rather than a char pointer, because one case contains a zero byte. That case
    // passes its length, 18, explicitly, and its literal is split so that the zero is not read
    // together with the digits after it as one octal escape.
    std::string id;
    bool wellFormed;
  };
  const Case cases[] = {
      {"11010519491231002X", true},
      {"110105194912310021", true},
      {"11010519491231002x", false},  // lower-case x is not the card's check character
      {"11010519491231002", false},
      {"1101051949123100211", false},
      {"11010519491231002\\", false},
      {"../../etc/passwd", false},
      {"1101051949123100/X", false},
      {"..0105194912310021", false},
      {"", false},
      {std::string("110105194912310\0"
                   "21",
                   18),
       false},
      {"１１０１０５１９４９１２３１００２X", false},  // full-width digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sdt_read::IsWellFormedIdNumber(c.id), c.wellFormed) << c.id;
  }
}

// The types "", "J" and "Y" are shown with the 18-character form, type "I" with three capital
// letters and twelve digits. Numbers of one form are also tried under a type of the other, where
// they must be refused.
TEST(CardNumberTest, EachCardTypeNamesPhotosWithItsOwnNumberForm) {
  struct Case {
    const char* cardType;
    std::string number;
    bool wellFormed;
  };
  const Case cases[] = {
      {"", "110105199003071239", true},
      {"", "GBR110079061002", false},
      {"J", "810000198802290028", true},
      {"J", "GBR110079061002", false},
      {"Y", "91100019790611001X", true},
      {"I", "GBR110079061002", true},
      {"I", "810000198802290028", false},
      {"I", "gbr110079061002", false},  // capital letters only
      {"I", "GB1110079061002", false},  // three letters
      {"I", "GBR11007906100", false},   // twelve digits
      {"I", "GBR1100790610021", false},
      {"I", "GBR/../../../etc", false},
      {"I", "", false},
      {"Q", "110105199003071239", false},  // an unknown card type names no photo
      {"U+0001", "110105199003071239", false},
  };
  for (const Case& c : cases) {
    // The card type is printed as well, since the same number appears under several types with
    // different verdicts.
    EXPECT_EQ(sdt_read::IsWellFormedCardNumber(c.cardType, c.number), c.wellFormed)
        << c.cardType << " " << c.number;
  }
}

}  // namespace
