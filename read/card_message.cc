// The card type, number and extra fields of a text message.
#include "read/card_message.h"

#include <cstdio>

namespace sdt_read {

namespace {

using card_kinds::kCardTypeOffset;
using card_kinds::TextField;

unsigned UnitAt(const unsigned char* text, unsigned offset) {
  return text[offset] | (static_cast<unsigned>(text[offset + 1]) << 8);
}

// The field's text without its end padding; empty when it lies beyond the message or holds a
// character outside printable ASCII.
std::string AsciiText(const unsigned char* text, unsigned length, TextField field) {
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
  const card_kinds::CardKindFacts* facts = card_kinds::FactsOfTypeUnit(unit);
  if (facts == nullptr || facts->kind != CardKind::kResident) {
    if (unit > 0x20 && unit < 0x7F) {
      message.cardType.assign(1, static_cast<char>(unit));
    } else {
      char code[12];
      std::snprintf(code, sizeof code, "U+%04X", unit & 0xFFFFu);
      message.cardType = code;
    }
  }
  message.kind = facts == nullptr ? CardKind::kUnknown : facts->kind;
  if (facts == nullptr || !facts->layoutKnown()) return message;
  auto filling = [&](card_kinds::ReadString string) {
    return AsciiText(text, length, card_kinds::PlaceOf(card_kinds::FieldFilling(*facts, string)));
  };
  message.number = filling(card_kinds::ReadString::kNumber);
  message.extra1 = filling(card_kinds::ReadString::kExtra1);
  message.extra2 = filling(card_kinds::ReadString::kExtra2);
  if (facts->holderNameWhenBlank != nullptr) {
    message.holderNameWhenBlank =
        AsciiText(text, length, card_kinds::FieldOf(*facts, facts->holderNameWhenBlank));
  }
  return message;
}

}  // namespace sdt_read
