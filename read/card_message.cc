// The card type, number and extra fields of a text message.
#include "read/card_message.h"

#include <cstdio>

namespace sdt_read {

namespace {

constexpr unsigned kCardTypeOffset = 248;

struct AsciiField {
  unsigned offset;
  unsigned bytes;
};

struct KindLayout {
  AsciiField number;
  AsciiField extra1;  // bytes 0: none
  AsciiField extra2;
};

constexpr KindLayout kResidentLayout = {{122, 36}, {0, 0}, {0, 0}};
constexpr KindLayout kPermitLayout = {{122, 36}, {220, 18}, {238, 4}};
constexpr KindLayout kForeign2017Layout = {{122, 30}, {0, 120}, {152, 6}};

unsigned UnitAt(const unsigned char* text, unsigned offset) {
  return text[offset] | (static_cast<unsigned>(text[offset + 1]) << 8);
}

// The field's text without its end padding; empty when it lies beyond the message or holds a
// character outside printable ASCII.
std::string AsciiText(const unsigned char* text, unsigned length, AsciiField field) {
  if (field.bytes == 0 || field.offset + field.bytes > length) return std::string();
  std::string ascii;
  for (unsigned at = field.offset; at + 1 < field.offset + field.bytes; at += 2) {
    const unsigned unit = UnitAt(text, at);
    if (unit == 0x0000) {
      ascii.push_back('\0');  // padding, dropped below unless text follows it
    } else if (unit >= 0x20 && unit < 0x7F) {
      ascii.push_back(static_cast<char>(unit));
    } else {
      return std::string();
    }
  }
  const size_t end = ascii.find_last_not_of(std::string(" \0", 2));
  ascii.erase(end == std::string::npos ? 0 : end + 1);
  // A U+0000 within the text is no padding: the field is not plain text.
  if (ascii.find('\0') != std::string::npos) return std::string();
  return ascii;
}

}  // namespace

CardMessage ReadCardMessage(const unsigned char* text, unsigned length) {
  CardMessage message;
  if (text == nullptr) length = 0;
  unsigned unit = 0x0020;
  if (length >= kCardTypeOffset + 2) unit = UnitAt(text, kCardTypeOffset);
  const KindLayout* layout = &kResidentLayout;
  if (unit == 0x0020 || unit == 0x0000) {
    message.kind = CardKind::kResident;
  } else {
    if (unit > 0x20 && unit < 0x7F) {
      message.cardType.assign(1, static_cast<char>(unit));
    } else {
      char code[12];
      std::snprintf(code, sizeof code, "U+%04X", unit & 0xFFFFu);
      message.cardType = code;
    }
    switch (unit) {
      case 'J':
        message.kind = CardKind::kHkMoTwPermit;
        layout = &kPermitLayout;
        break;
      case 'I':
        message.kind = CardKind::kForeign2017;
        layout = &kForeign2017Layout;
        break;
      case 'Y':
        message.kind = CardKind::kForeign2023;
        return message;
      default:
        message.kind = CardKind::kUnknown;
        return message;
    }
  }
  message.number = AsciiText(text, length, layout->number);
  message.extra1 = AsciiText(text, length, layout->extra1);
  message.extra2 = AsciiText(text, length, layout->extra2);
  return message;
}

}  // namespace sdt_read
