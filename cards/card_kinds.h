// The kinds of card that the readers read, one row each: the facts about a card that the
// module, the host's parser, the host side and the simulated reader all need. A new kind of
// card is a row here and its layout beside the others.
//
// Every kind shares the 256-byte UCS-2LE text message; its kind is the character at bytes
// 248-249: a space or U+0000 there (or a message too short to hold it) is a resident identity
// card, "J" the residence permit for Hong Kong, Macao and Taiwan residents, "I" the 2017
// foreign permanent resident ID card, "Y" its 2023 version; any other character is a card
// type that nobody here knows (CardKind::kUnknown, no row).
//
// Each row holds the kind's layout (its fields, their names and places), the names of the
// fields that the module reads itself (the card's number and the two fields the host's record
// has no place for, all held in ASCII), the form of the card's number where it becomes part
// of a file name, and the kind's name in a read's documents ("cardType"). A kind whose layout
// is not known has no fields: it is recognised and reported, never read with another kind's
// layout. The table is checked when it is built.
//
// Header only and without dependencies, so that every layer may include it.
#ifndef CARDLINK_CARDS_CARD_KINDS_H_
#define CARDLINK_CARDS_CARD_KINDS_H_

#include <cstddef>
#include <initializer_list>

// At global scope: the host's installed interface (host/person_info.h) has always named it so,
// and its library's exported names depend on it.
enum class CardKind { kResident, kHkMoTwPermit, kForeign2017, kForeign2023, kUnknown };

namespace card_kinds {

using ::CardKind;

// The form of a card's number: 17 ASCII digits then a digit or 'X', or 3 capital letters
// (the nationality) and 12 digits.
enum class NumberForm { kIdNumber, kForeignCardNumber };

// A field of the text message: its name (as in a read's "card" and the host's LastParsedCard)
// and where it lies, in bytes.
struct LayoutField {
  const char* name;
  unsigned offset;
  unsigned bytes;
};

// Where a field lies, in bytes; `bytes` 0 where the kind has no such field.
struct TextField {
  unsigned offset;
  unsigned bytes;
};

// A card kind's fields in the order of its message; none (count 0) where the layout is not known.
struct Layout {
  const LayoutField* fields;
  std::size_t count;
};

template <std::size_t N>
constexpr Layout LayoutOf(const LayoutField (&fields)[N]) {
  return {fields, N};
}

constexpr unsigned kTextMessageBytes = 256;
constexpr unsigned kCardTypeOffset = 248;

inline constexpr LayoutField kResidentLayout[] = {
    {"name", 0, 30},        {"sex", 30, 2},          {"nation", 32, 4},
    {"birthDate", 36, 16},  {"address", 52, 70},     {"idNumber", 122, 36},
    {"authority", 158, 30}, {"validStart", 188, 16}, {"validEnd", 204, 16},
};

inline constexpr LayoutField kHkMoTwPermitLayout[] = {
    {"name", 0, 30},         {"sex", 30, 2},        {"birthDate", 36, 16},
    {"address", 52, 70},     {"idNumber", 122, 36}, {"authority", 158, 30},
    {"validStart", 188, 16}, {"validEnd", 204, 16}, {"travelPermitNumber", 220, 18},
    {"issueCount", 238, 4},
};

inline constexpr LayoutField kForeign2017Layout[] = {
    {"englishName", 0, 120},   {"sex", 120, 2},          {"cardNumber", 122, 30},
    {"nationality", 152, 6},   {"chineseName", 158, 30}, {"validStart", 188, 16},
    {"validEnd", 204, 16},     {"birthDate", 220, 16},   {"cardVersion", 236, 4},
    {"authorityCode", 240, 8},
};

struct CardKindFacts {
  CardKind kind;
  char typeCharacter;    // at bytes 248-249; '\0' for the resident card (a space or U+0000)
  const char* jsonName;  // its "cardType" in a read's documents
  Layout layout;         // no fields: recognised, never parsed
  NumberForm numberForm;
  // The fields that the module reads itself, by their names in the layout (null: none): the
  // card's number, and the two fields that the host's record has no place for.
  const char* number;
  const char* extra1;
  const char* extra2;

  constexpr bool layoutKnown() const { return layout.count != 0; }
};

// In the order of CardKind.
// clang-format off
inline constexpr CardKindFacts kCardKinds[] = {
    // kind, type, name, layout,
    //     number form,                  number,       extra 1,              extra 2
    {CardKind::kResident,     '\0', "resident",       LayoutOf(kResidentLayout),
         NumberForm::kIdNumber,          "idNumber",   nullptr,              nullptr},
    {CardKind::kHkMoTwPermit, 'J',  "hkmo-tw-permit", LayoutOf(kHkMoTwPermitLayout),
         NumberForm::kIdNumber,          "idNumber",   "travelPermitNumber", "issueCount"},
    {CardKind::kForeign2017,  'I',  "foreign-2017",   LayoutOf(kForeign2017Layout),
         NumberForm::kForeignCardNumber, "cardNumber", "englishName",        "nationality"},
    {CardKind::kForeign2023,  'Y',  "foreign-2023",   {nullptr, 0},
         NumberForm::kIdNumber,          nullptr,      nullptr,              nullptr},
};
// clang-format on
constexpr std::size_t kCardKindCount = sizeof kCardKinds / sizeof kCardKinds[0];

constexpr bool SameName(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// Where the field of `name` lies on a card of `facts`; {0, 0} when its layout has none.
constexpr TextField FieldOf(const CardKindFacts& facts, const char* name) {
  for (std::size_t i = 0; i < facts.layout.count; ++i) {
    const LayoutField& field = facts.layout.fields[i];
    if (SameName(field.name, name)) return {field.offset, field.bytes};
  }
  return {0, 0};
}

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

// Every field of a layout is named once, lies after the one before it on whole characters,
// and ends before the card type.
constexpr bool LayoutIsSound(Layout layout) {
  unsigned end = 0;
  for (std::size_t i = 0; i < layout.count; ++i) {
    const LayoutField& field = layout.fields[i];
    if (field.name == nullptr || field.bytes == 0 || field.bytes % 2 != 0 ||
        field.offset % 2 != 0 || field.offset < end) {
      return false;
    }
    end = field.offset + field.bytes;
    for (std::size_t j = 0; j < i; ++j) {
      if (SameName(layout.fields[j].name, field.name)) return false;
    }
  }
  return end <= kCardTypeOffset;
}

// A kind that is parsed names its number in its layout, and its extra fields there too; one
// that is not has none.
constexpr bool NamedFieldsAreInTheLayout(const CardKindFacts& facts) {
  if (!facts.layoutKnown()) {
    return facts.number == nullptr && facts.extra1 == nullptr && facts.extra2 == nullptr;
  }
  if (FieldOf(facts, facts.number).bytes == 0) return false;
  for (const char* extra : {facts.extra1, facts.extra2}) {
    if (extra != nullptr && FieldOf(facts, extra).bytes == 0) return false;
  }
  return true;
}

constexpr bool LayoutsAreSound() {
  for (const CardKindFacts& facts : kCardKinds) {
    if (!LayoutIsSound(facts.layout) || !NamedFieldsAreInTheLayout(facts)) return false;
  }
  return true;
}

static_assert(RowsFollowTheEnum(), "one row per card kind, in the order of CardKind");
static_assert(TypeCharactersAreDistinctAndPrintable(),
              "the resident card's row first, every other kind a printable character of its own");
static_assert(LayoutsAreSound(),
              "each layout's fields in order, named once, before the card type; the number and "
              "extra fields named in it");

}  // namespace table_checks

}  // namespace card_kinds

#endif  // CARDLINK_CARDS_CARD_KINDS_H_
