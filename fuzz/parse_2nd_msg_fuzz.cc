// Parse2ndMsg, and the module's own reading of the text message beside it, over any card
// message. Input: three 16-bit little-endian part lengths (text,
// additional, photo), one flag byte, then the parts back to back. Each part lives in a heap
// block of exactly its size. Flags: bit 0 / bit 1 pass the text / additional length negated,
// bit 2 / bit 3 pass a null text / additional pointer, bit 4 passes the photo. The seeds hold
// a message of each card kind: resident, "J", "I", "Y" and an unknown type.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "host/person_info.h"
#include "read/card_message.h"

namespace {

// Every field must end with a NUL within its width.
void CheckTerminated(const char* field, std::size_t width) {
  FUZZ_CHECK(std::memchr(field, '\0', width) != nullptr);
}

void CheckRecord(const PERSONINFOA& info) {
  CheckTerminated(info.name, sizeof info.name);
  CheckTerminated(info.sex, sizeof info.sex);
  CheckTerminated(info.nation, sizeof info.nation);
  CheckTerminated(info.birthday, sizeof info.birthday);
  CheckTerminated(info.address, sizeof info.address);
  CheckTerminated(info.cardId, sizeof info.cardId);
  CheckTerminated(info.police, sizeof info.police);
  CheckTerminated(info.validStart, sizeof info.validStart);
  CheckTerminated(info.validEnd, sizeof info.validEnd);
  CheckTerminated(info.newestAddress, sizeof info.newestAddress);
}

// A refused message leaves every field empty, and no fields behind it but the card type.
void CheckRefused(const PERSONINFOA& info) {
  const char* fields[] = {info.name,     info.sex,          info.nation, info.birthday,
                          info.address,  info.cardId,       info.police, info.validStart,
                          info.validEnd, info.newestAddress};
  for (const char* field : fields) FUZZ_CHECK(field[0] == '\0');
  ParsedCard card = LastParsedCard();
  FUZZ_CHECK(!card.parsed && card.fields.empty() && !card.cardType.empty());
}

// The module's reading of the text message: only printable ASCII, never longer than its field,
// and the same card type as the host's.
void CheckCardMessage(const unsigned char* text, int textLength) {
  const unsigned length = text != nullptr && textLength > 0 ? static_cast<unsigned>(textLength) : 0;
  const sdt_read::CardMessage message = sdt_read::ReadCardMessage(text, length);
  const std::pair<const std::string*, std::size_t> fields[] = {
      {&message.number, 18}, {&message.extra1, 60}, {&message.extra2, 9}};
  for (const auto& field : fields) {
    FUZZ_CHECK(field.first->size() <= field.second);
    for (char c : *field.first) FUZZ_CHECK(c >= 0x20 && c < 0x7F);
  }
  FUZZ_CHECK(message.cardType == LastParsedCard().cardType);
  if (message.kind == sdt_read::CardKind::kResident) {
    FUZZ_CHECK(message.extra1.empty() && message.extra2.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::ByteReader input(data, size);
  std::size_t textWanted = input.U16(), additionalWanted = input.U16(), photoWanted = input.U16();
  std::uint8_t flags = input.Byte();
  std::size_t textSize, additionalSize, photoSize;
  auto text = input.Take(textWanted, &textSize);
  auto additional = input.Take(additionalWanted, &additionalSize);
  auto photo = input.Take(photoWanted, &photoSize);

  int textLength = static_cast<int>(textSize), additionalLength = static_cast<int>(additionalSize);
  if (flags & 1) textLength = -textLength - 1;
  if (flags & 2) additionalLength = -additionalLength - 1;
  const unsigned char* textPointer = (flags & 4) ? nullptr : text.get();
  const unsigned char* additionalPointer = (flags & 8) ? nullptr : additional.get();
  const unsigned char* photoPointer = (flags & 16) ? photo.get() : nullptr;

  PERSONINFOA info;
  int result = Parse2ndMsg(&info, textPointer, textLength, additionalPointer, additionalLength,
                           photoPointer, static_cast<int>(photoSize), flags >> 5);
  // The fuzzer's host always has its converters: kParseNotConverted never comes.
  FUZZ_CHECK(result == kParsed || result == kParsedShort || result == kParseUnknownCardType ||
             result == kParseDamaged);
  CheckRecord(info);
  if (result < 0) {
    CheckRefused(info);
  } else {
    // A resident card has no type.
    ParsedCard card = LastParsedCard();
    FUZZ_CHECK(card.parsed);
    if (card.kind == CardKind::kResident) FUZZ_CHECK(card.cardType.empty());
  }
  CheckCardMessage(textPointer, textLength);
  info.toLocal();
  CheckRecord(info);
  FUZZ_CHECK(Parse2ndMsg(nullptr, textPointer, textLength, additionalPointer, additionalLength,
                         photoPointer, static_cast<int>(photoSize), 0) == -1);
  return 0;
}
