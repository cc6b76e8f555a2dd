// What the module itself reads from a card's 256-byte text message, whatever the host's parser
// makes of it: the card type, the card's number, and the fields of the other cards that the
// host's identity record has no place for.
//
// The card type is the UCS-2LE character at bytes 248-249, and where each kind's fields lie
// is the kinds' table (cards/card_kinds.h): a space or U+0000 there (or a message too short to
// hold it) is a resident identity card, "J" the residence permit for Hong Kong, Macao and
// Taiwan residents, "I" the 2017 foreign permanent resident ID card, "Y" its 2023 version;
// anything else is a card type that the module does not know.
//
// The module has no text converter of its own, so it reads only fields that the card holds in
// ASCII: the card's number, the two extra fields that the table names for its kind (the
// travel permit number and issue count of a "J" card, the English name and nationality of an
// "I" card; a resident card has none), and the field that names the holder where the record's
// name is blank (the English name of an "I" card). A field with a character outside printable
// ASCII reads as empty rather than half converted. Padding (blanks and U+0000) at the end is
// dropped.
#ifndef CARDLINK_READ_CARD_MESSAGE_H_
#define CARDLINK_READ_CARD_MESSAGE_H_

#include <string>

#include "cards/card_kinds.h"

namespace sdt_read {

using ::CardKind;

struct CardMessage {
  CardKind kind = CardKind::kResident;
  // The card type as text: empty for a resident card, else its character ("J", "I", "Y"), or
  // "U+XXXX" for one that is not a printable ASCII character.
  std::string cardType;
  std::string number;
  std::string extra1;
  std::string extra2;
  // What names the holder when the record's name is blank; empty when the kind has nothing.
  std::string holderNameWhenBlank;
};

// Reads `length` bytes of text message at `text` (a null `text` or a length of 0 reads as an
// empty resident card's message).
CardMessage ReadCardMessage(const unsigned char* text, unsigned length);

}  // namespace sdt_read

#endif  // CARDLINK_READ_CARD_MESSAGE_H_
