// Request frames and reply parsers of the direct serial reads.
#include "read/serial_replies.h"

#include <cstdint>
#include <cstdio>

namespace sdt_serial {

// The check byte comes out as 03 ^ 26 ^ 26 ^ 00 = 03 here, and as 03 ^ 25 ^ 26 ^ 00 = 00 in the
// next frame.
const unsigned char kSerialNumberFrame[kFrameSize] = {0xAA, 0x00, 0x03, 0x26,
                                                      0x26, 0x00, 0x03, 0xBB};
const unsigned char kIcNumberFrame[kFrameSize] = {0xAA, 0x00, 0x03, 0x25, 0x26, 0x00, 0x00, 0xBB};

bool ParseSerialNumberReply(const unsigned char* reply, int received, std::string* serial) {
  if (reply == nullptr || received < 14 || reply[3] != 0) return false;
  // Sixteen digits and the terminating zero.
  char text[17];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x%02x%02x", reply[4], reply[5], reply[6],
                reply[7], reply[8], reply[9], reply[10], reply[11]);
  serial->assign(text);
  return true;
}

bool ParseIcNumberReply(const unsigned char* reply, int received, std::string* number) {
  if (reply == nullptr || received < 11) return false;
  if (reply[0] != 0xAA || reply[3] != 0 || reply[10] != 0xBB) return false;
  // The casts come before the shifts because a byte promotes to signed int, where 0x80 or more
  // shifted by 24 would reach the sign bit. Bytes 78 56 34 12 give 0x12345678, written as
  // 0305419896.
  const std::uint32_t value =
      static_cast<std::uint32_t>(reply[5]) | static_cast<std::uint32_t>(reply[6]) << 8 |
      static_cast<std::uint32_t>(reply[7]) << 16 | static_cast<std::uint32_t>(reply[8]) << 24;
  // The largest value, 4294967295, fills the ten digits exactly, leaving one place for the
  // terminating zero.
  char text[11];
  std::snprintf(text, sizeof text, "%010u", static_cast<unsigned>(value));
  number->assign(text);
  return true;
}

}  // namespace sdt_serial
