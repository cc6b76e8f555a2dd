// The kinds of card that the readers read, one row each: the facts about a card that the
// module, the host's parser, the host side and the simulated reader all need. A new kind of
// card is a row here and its layout in the host's parser (host/person_info.cc).
//
// Every kind shares the 256-byte UCS-2LE text message; its kind is the character at bytes
// 248-249: a space or U+0000 there (or a message too short to hold it) is a resident identity
// card, "J" the residence permit for Hong Kong, Macao and Taiwan residents, "I" the 2017
// foreign permanent resident ID card, "Y" its 2023 version; any other character is a card
// type that nobody here knows (CardKind::kUnknown, no row).
//
// Each row also says where the fields lie that the module reads itself (the card's number and
// the two fields the host's record has no place for, all held in ASCII), the form of the
// card's number where it becomes part of a file name, and the kind's name in a read's
// documents ("cardType"). A kind whose layout is not known has no fields: it is recognised
// and reported, never read with another kind's layout.
//
// Header only and without dependencies, so that every layer may include it.
#ifndef CARDLINK_CARDS_CARD_KINDS_H_
#define CARDLINK_CARDS_CARD_KINDS_H_

#include <cstddef>

// At global scope: the host's installed interface (host/person_info.h) has always named it so,
// and its library's exported names depend on it.
enum class CardKind { kResident, kHkMoTwPermit, kForeign2017, kForeign2023, kUnknown };

namespace card_kinds {

using ::CardKind;

// The form of a card's number: 17 ASCII digits then a digit or 'X', or 3 capital letters
// (the nationality) and 12 digits.
enum class NumberForm { kIdNumber, kForeignCardNumber };

// A field of the text message, in bytes; `bytes` 0 where the kind has no such field.
struct TextField {
  unsigned offset;
  unsigned bytes;
};

struct CardKindFacts {
  CardKind kind;
  char typeCharacter;    // at bytes 248-249; '\0' for the resident card (a space or U+0000)
  const char* jsonName;  // its "cardType" in a read's documents
  bool layoutKnown;      // false: recognised, never parsed
  NumberForm numberForm;
  TextField number;
  TextField extra1;  // travel permit number ("J"), English name ("I")
  TextField extra2;  // issue count ("J"), nationality ("I")
};

constexpr unsigned kTextMessageBytes = 256;
constexpr unsigned kCardTypeOffset = 248;

// In the order of CardKind.
inline constexpr CardKindFacts kCardKinds[] = {
    {CardKind::kResident, '\0', "resident", true, NumberForm::kIdNumber, {122, 36}, {0, 0}, {0, 0}},
    {CardKind::kHkMoTwPermit,
     'J',
     "hkmo-tw-permit",
     true,
     NumberForm::kIdNumber,
     {122, 36},
     {220, 18},
     {238, 4}},
    {CardKind::kForeign2017,
     'I',
     "foreign-2017",
     true,
     NumberForm::kForeignCardNumber,
     {122, 30},
     {0, 120},
     {152, 6}},
    {CardKind::kForeign2023,
     'Y',
     "foreign-2023",
     false,
     NumberForm::kIdNumber,
     {0, 0},
     {0, 0},
     {0, 0}},
};
constexpr std::size_t kCardKindCount = sizeof kCardKinds / sizeof kCardKinds[0];

// The row of `kind`; null for CardKind::kUnknown.
constexpr const CardKindFacts* FactsOf(CardKind kind) {
  for (const CardKindFacts& facts : kCardKinds) {
    if (facts.kind == kind) return &facts;
  }
  return nullptr;
}

// The row of the card type character `unit` (the UCS-2 unit at bytes 248-249); null for a
// character that no row names.
constexpr const CardKindFacts* FactsOfTypeUnit(unsigned unit) {
  if (unit == 0x0020 || unit == 0x0000) return &kCardKinds[0];
  for (const CardKindFacts& facts : kCardKinds) {
    if (facts.typeCharacter != '\0' && unit == static_cast<unsigned char>(facts.typeCharacter)) {
      return &facts;
    }
  }
  return nullptr;
}

// The row of a record's card type as text (empty for a resident card, else its character);
// null for any other text.
constexpr const CardKindFacts* FactsOfTypeText(const char* text, std::size_t length) {
  if (length == 0) return &kCardKinds[0];
  if (length != 1 || text[0] == ' ') return nullptr;
  return FactsOfTypeUnit(static_cast<unsigned char>(text[0]));
}

namespace table_checks {

constexpr bool RowsFollowTheEnum() {
  for (std::size_t i = 0; i < kCardKindCount; ++i) {
    if (static_cast<std::size_t>(kCardKinds[i].kind) != i) return false;
  }
  return static_cast<std::size_t>(CardKind::kUnknown) == kCardKindCount;
}

constexpr bool FieldsFitTheMessage(TextField field) {
  return field.bytes % 2 == 0 && field.offset % 2 == 0 &&
         field.offset + field.bytes <= kCardTypeOffset;
}

constexpr bool TypeCharactersAreDistinctAndPrintable() {
  for (std::size_t i = 1; i < kCardKindCount; ++i) {
    const char c = kCardKinds[i].typeCharacter;
    if (c <= ' ' || c >= 0x7F) return false;
    for (std::size_t j = 1; j < i; ++j) {
      if (kCardKinds[j].typeCharacter == c) return false;
    }
  }
  return kCardKinds[0].typeCharacter == '\0';
}

constexpr bool LayoutsAreSound() {
  for (const CardKindFacts& facts : kCardKinds) {
    if (!FieldsFitTheMessage(facts.number) || !FieldsFitTheMessage(facts.extra1) ||
        !FieldsFitTheMessage(facts.extra2)) {
      return false;
    }
    // A kind that is parsed has a number; one that is not has no fields at all.
    if (facts.layoutKnown != (facts.number.bytes != 0)) return false;
    if (!facts.layoutKnown && (facts.extra1.bytes != 0 || facts.extra2.bytes != 0)) return false;
  }
  return true;
}

static_assert(RowsFollowTheEnum(), "one row per card kind, in the order of CardKind");
static_assert(TypeCharactersAreDistinctAndPrintable(),
              "the resident card's row first, every other kind a printable character of its own");
static_assert(LayoutsAreSound(), "the fields lie within the message, before the card type");

}  // namespace table_checks

}  // namespace card_kinds

#endif  // CARDLINK_CARDS_CARD_KINDS_H_
