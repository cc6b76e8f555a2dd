// The reader's direct serial protocol as far as the module speaks it: the two 8-byte request
// frames and the parsers of their replies. Pure functions over bytes, so that any reply, however
// malformed, can be fed to them (and fuzzed).
//
// Frame layout: start byte 0xAA, two length bytes 00 03, three command bytes, a check byte (the
// exclusive-or of the length and command bytes), end byte 0xBB.
//
// Replies are judged only by the bytes named below; every other byte is ignored. A `received`
// count that is negative (a failed receive) or smaller than the minimum is a rejected reply.
// The parsers never read at or beyond `received`.
#ifndef CARDLINK_READ_SERIAL_REPLIES_H_
#define CARDLINK_READ_SERIAL_REPLIES_H_

#include <string>

namespace sdt_serial {

constexpr unsigned kFrameSize = 8;
// Size of the buffer that a reply is received into.
constexpr unsigned kReplyBufferSize = 1024;

// AA 00 03 26 26 00 03 BB: the serial number of the identity card on the reader.
extern const unsigned char kSerialNumberFrame[kFrameSize];
// AA 00 03 25 26 00 00 BB: the number of the IC card on the reader.
extern const unsigned char kIcNumberFrame[kFrameSize];

// Accepts a serial-number reply of at least 14 bytes whose byte 3 is 0: *serial becomes bytes
// 4 to 11 as 16 lower-case hexadecimal digits, byte 4 first. On rejection *serial is untouched
// and the result is false.
bool ParseSerialNumberReply(const unsigned char* reply, int received, std::string* serial);

// Accepts an IC-number reply of at least 11 bytes with byte 0 0xAA, byte 3 0 and byte 10 0xBB:
// *number becomes bytes 5 to 8 as an unsigned 32-bit number (byte 5 least significant) written
// with ten digits, zero padded. On rejection *number is untouched and the result is false.
bool ParseIcNumberReply(const unsigned char* reply, int received, std::string* number);

}  // namespace sdt_serial

#endif  // CARDLINK_READ_SERIAL_REPLIES_H_
