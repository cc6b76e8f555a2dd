// The host's identity record and its card-message parser.
//
// Three kinds of card share the readers and the 256-byte text message: the resident identity
// card, the residence permit for Hong Kong, Macao and Taiwan residents ("J") and the foreign
// permanent resident ID card ("I" for the 2017 version, "Y" for the 2023 version). The card
// type is the UCS-2LE character at bytes 248-249 of the text message; a space or U+0000 there,
// or a message too short to hold it, is a resident card. The kinds (CardKind), their type
// characters and their layouts are the kinds' table (cards/card_kinds.h).
//
// Parse2ndMsg parses the text message by its card's layout, and the additional message (the
// newest address, on every kind of card) into a PERSONINFOA: every text converted to GBK,
// padding trimmed, the sex code (and on a resident card the nation code) turned into its text
// (an unknown code, or one whose text does not fit the field, such as sex 0 and 9 in the
// 4-byte sex field, is kept as its digits), every field NUL-terminated within its width.
// Characters without a GBK form become '?'. The newest address is the last non-blank 70-byte
// entry of the additional message. It reads no byte beyond the lengths it is given.
//
// The record is the host framework's identity record of 296 bytes and nothing more: a plug-in
// built against this header reads and writes exactly these fields.
//
// Resident card: the ten fields as they always were; a field too long for its record field is
// cut on a character boundary, a message shorter than 256 bytes leaves the fields it lacks
// empty and odd trailing bytes are ignored.
//
// "J" and "I": each record field holds only the text of the field it names; a field that the
// card does not have is empty (no nation on either, no address and no authority name on an
// "I" card). name holds the name of a "J" card and the Chinese name of an "I" card (which may
// be empty); cardId the ID number of a "J" card (18 characters) and the card number of an "I"
// card (15: 3 letters, 12 digits). The fields without a record field of their own (the travel
// permit number and issue count of a "J" card, the English name, nationality, card version
// and authority code of an "I" card) are only in LastParsedCard, which holds every field of
// the card. Every record field is wide enough for its card field in GBK; a text that still
// does not fit (a damaged message, such as Chinese characters in a date) fails the parse
// instead of being cut.
//
// "Y" (its layout is not known) and any other card type are never parsed with another card's
// layout: the parse fails and the record stays empty.
//
// A text that cannot be converted because the host has no converter into GBK fails the parse
// (kParseNotConverted) rather than being stored as raw UCS-2 bytes.
//
// Returns kParsed, kParsedShort (a message shorter than 256 bytes),
// kParseNoRecord (null record, nothing else done), kParseUnknownCardType, kParseDamaged or
// kParseNotConverted; on a failure every field is empty.
#ifndef CARDLINK_HOST_PERSON_INFO_H_
#define CARDLINK_HOST_PERSON_INFO_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "cards/card_kinds.h"
#include "host/hardware.h"
#include "host/host_api.h"

struct HOST_API PERSONINFOA {
  char name[32];
  char sex[4];
  char nation[20];
  char birthday[12];
  char address[72];
  char cardId[20];
  char police[32];
  char validStart[12];
  // Validity end (8 characters, or 长期) and 8 bytes the host keeps for itself.
  char validEnd[12];
  char reserved[8];
  char newestAddress[72];

  PERSONINFOA();
  // Converts the record's texts in place for local use: makes sure every field is
  // NUL-terminated within its width and removes trailing blanks.
  void toLocal();
};
// The record's layout is the binary interface: the module makes the record on its stack and
// reads each field at its place.
static_assert(offsetof(PERSONINFOA, name) == 0 && offsetof(PERSONINFOA, sex) == 32 &&
                  offsetof(PERSONINFOA, nation) == 36 && offsetof(PERSONINFOA, birthday) == 56 &&
                  offsetof(PERSONINFOA, address) == 68 && offsetof(PERSONINFOA, cardId) == 140 &&
                  offsetof(PERSONINFOA, police) == 160 &&
                  offsetof(PERSONINFOA, validStart) == 192 &&
                  offsetof(PERSONINFOA, validEnd) == 204 &&
                  offsetof(PERSONINFOA, reserved) == 216 &&
                  offsetof(PERSONINFOA, newestAddress) == 224,
              "the record's fields lie at their places: name 0, sex 32, nation 36, birth date 56, "
              "address 68, ID number 140, authority 160, validity 192 and 204, newest address 224");
static_assert(sizeof(PERSONINFOA) == 296, "the host framework's identity record is 296 bytes");

constexpr int kParsed = 0;
constexpr int kParsedShort = 1;
constexpr int kParseNoRecord = -1;
constexpr int kParseUnknownCardType = -2;
constexpr int kParseDamaged = -3;
constexpr int kParseNotConverted = -4;

HOST_API int Parse2ndMsg(PERSONINFOA* info, const unsigned char* text, int textLength,
                         const unsigned char* additional, int additionalLength,
                         const unsigned char* photo, int photoLength, int flags);

// The card that the last Parse2ndMsg call on the calling thread parsed or refused. Calls run
// on the caller's thread (a reader's readCard included), so right after a read the caller
// finds its own card here, whatever other threads read meanwhile.
struct ParsedCard {
  CardKind kind = CardKind::kResident;
  // The card type as text: empty for a resident card, else its character ("J", "I", "Y", or
  // "U+XXXX" for one that is not a printable ASCII character).
  std::string cardType;
  bool parsed = false;  // Parse2ndMsg returned kParsed or kParsedShort
  // Every field of the card in the order of its message, with its name (such as "name",
  // "idNumber", "englishName", "travelPermitNumber") and its text in GBK, then
  // "newestAddress". Empty when the parse failed.
  std::vector<std::pair<std::string, std::string>> fields;
};
HOST_API ParsedCard LastParsedCard();
// Forgets the calling thread's last parsed card, so that a caller can tell whether the next
// read parsed a card at all.
HOST_API void ClearLastParsedCard();

// Display name of a card type (GBK); type 1 is "居民身份证".
HOST_API std::string getCardName(HW_CARD_TYPE type);

#endif  // CARDLINK_HOST_PERSON_INFO_H_
