// The serial-number and IC-number reply parsers over any reply. Input: one byte choosing how
// much of the rest counts as received (all of it, less, or a failed receive), then the reply,
// in a heap block of exactly its size.
#include <string>

#include "fuzz/fuzz_support.h"
#include "read/serial_replies.h"

namespace {

bool AllOf(const std::string& text, const char* allowed) {
  return text.find_first_not_of(allowed) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::ByteReader input(data, size);
  std::uint8_t mode = input.Byte();
  std::size_t replySize;
  auto reply = input.Take(input.remaining(), &replySize);
  int received = static_cast<int>(replySize);
  if (mode == 0xFF)
    received = -1;
  else if (mode >= 0x80 && received > 0)
    received -= mode % (received + 1);

  std::string serial = "untouched";
  if (sdt_serial::ParseSerialNumberReply(reply.get(), received, &serial)) {
    FUZZ_CHECK(received >= 14 && reply[3] == 0);
    FUZZ_CHECK(serial.size() == 16 && AllOf(serial, "0123456789abcdef"));
  } else {
    FUZZ_CHECK(serial == "untouched");
  }

  std::string number = "untouched";
  if (sdt_serial::ParseIcNumberReply(reply.get(), received, &number)) {
    FUZZ_CHECK(received >= 11 && reply[0] == 0xAA && reply[3] == 0 && reply[10] == 0xBB);
    FUZZ_CHECK(number.size() == 10 && AllOf(number, "0123456789"));
  } else {
    FUZZ_CHECK(number == "untouched");
  }
  return 0;
}
