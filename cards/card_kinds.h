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
// Each row holds the kind's layout (its fields, their names and places, and which of a read's
// 13 strings each fills), the form of the card's number where it becomes part of a file name,
// the kind's name in a read's documents ("cardType") and the number of its name for people in
// the operator catalogues. A kind whose layout is not known has no fields: it is recognised
// and refused, never read with another kind's layout. The table is checked when it is built.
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

// The 13 strings of a read, in their order (what a reader's readCard gives its caller): the
// host's record fields, the newest address from the additional message, the two fields of a
// card that the record has no place for (which the module reads itself, so they are held in
// ASCII on the card), and the card's serial number.
enum class ReadString : unsigned char {
  kName,
  kSex,
  kNation,
  kBirthDate,
  kNumber,  // the card's number: the module reads it itself too, and names the photo by it
  kAddress,
  kAuthority,
  kValidStart,
  kValidEnd,
  kNewestAddress,
  kExtra1,
  kExtra2,
  kSerialNumber,
  kNone,  // a field of the card that no string of a read holds
};
constexpr std::size_t kReadStringCount = 13;

// The place of `string` among a read's 13 strings (the record's element number): the one
// owner of the places, for the module that fills them and every host that reads them.
constexpr std::size_t PlaceOf(ReadString string) { return static_cast<std::size_t>(string); }
static_assert(PlaceOf(ReadString::kNumber) == 4 && PlaceOf(ReadString::kSerialNumber) == 12 &&
                  PlaceOf(ReadString::kSerialNumber) + 1 == kReadStringCount,
              "a read's 13 strings, the number at 4 and the serial number last, at 12");

// The read's strings that come from the card's text message: those before kNewestAddress
// through the host's record, kExtra1 and kExtra2 through the module.
constexpr bool FromTextMessage(ReadString string) {
  return string < ReadString::kNewestAddress || string == ReadString::kExtra1 ||
         string == ReadString::kExtra2;
}

// A field of the text message: its name (as in a read's "card" and the host's LastParsedCard),
// where it lies, in bytes, and the string of a read that it fills.
struct LayoutField {
  const char* name;
  unsigned offset;
  unsigned bytes;
  ReadString fills;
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

// clang-format off
inline constexpr LayoutField kResidentLayout[] = {
    {"name",       0,   30,  ReadString::kName},
    {"sex",        30,  2,   ReadString::kSex},
    {"nation",     32,  4,   ReadString::kNation},
    {"birthDate",  36,  16,  ReadString::kBirthDate},
    {"address",    52,  70,  ReadString::kAddress},
    {"idNumber",   122, 36,  ReadString::kNumber},
    {"authority",  158, 30,  ReadString::kAuthority},
    {"validStart", 188, 16,  ReadString::kValidStart},
    {"validEnd",   204, 16,  ReadString::kValidEnd},
};

inline constexpr LayoutField kHkMoTwPermitLayout[] = {
    {"name",               0,   30,  ReadString::kName},
    {"sex",                30,  2,   ReadString::kSex},
    {"birthDate",          36,  16,  ReadString::kBirthDate},
    {"address",            52,  70,  ReadString::kAddress},
    {"idNumber",           122, 36,  ReadString::kNumber},
    {"authority",          158, 30,  ReadString::kAuthority},
    {"validStart",         188, 16,  ReadString::kValidStart},
    {"validEnd",           204, 16,  ReadString::kValidEnd},
    {"travelPermitNumber", 220, 18,  ReadString::kExtra1},
    {"issueCount",         238, 4,   ReadString::kExtra2},
};

inline constexpr LayoutField kForeign2017Layout[] = {
    {"englishName",   0,   120, ReadString::kExtra1},
    {"sex",           120, 2,   ReadString::kSex},
    {"cardNumber",    122, 30,  ReadString::kNumber},
    {"nationality",   152, 6,   ReadString::kExtra2},
    {"chineseName",   158, 30,  ReadString::kName},
    {"validStart",    188, 16,  ReadString::kValidStart},
    {"validEnd",      204, 16,  ReadString::kValidEnd},
    {"birthDate",     220, 16,  ReadString::kBirthDate},
    {"cardVersion",   236, 4,   ReadString::kNone},
    {"authorityCode", 240, 8,   ReadString::kNone},
};
// clang-format on

struct CardKindFacts {
  CardKind kind;
  char typeCharacter;    // at bytes 248-249; '\0' for the resident card (a space or U+0000)
  const char* jsonName;  // its "cardType" in a read's documents
  // The number of its name for people in the operator catalogues (lang/*.ini, section
  // [cardlink]), the same in every language.
  int nameText;
  Layout layout;  // no fields: recognised and refused, never parsed
  NumberForm numberForm;
  // The field that names the holder when the field that fills ReadString::kName is blank
  // (null: none). It is read by the module itself, so it is held in ASCII on the card.
  const char* holderNameWhenBlank;

  constexpr bool layoutKnown() const { return layout.count != 0; }
};

// In the order of CardKind.
// clang-format off
inline constexpr CardKindFacts kCardKinds[] = {
    // kind,                  type, name,             name text, layout,
    //     number form,                  holder's name when blank
    {CardKind::kResident,     '\0', "resident",       126, LayoutOf(kResidentLayout),
         NumberForm::kIdNumber,          nullptr},
    {CardKind::kHkMoTwPermit, 'J',  "hkmo-tw-permit", 127, LayoutOf(kHkMoTwPermitLayout),
         NumberForm::kIdNumber,          nullptr},
    {CardKind::kForeign2017,  'I',  "foreign-2017",   128, LayoutOf(kForeign2017Layout),
         NumberForm::kForeignCardNumber, "englishName"},
    {CardKind::kForeign2023,  'Y',  "foreign-2023",   130, {nullptr, 0},
         NumberForm::kIdNumber,          nullptr},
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

// The field of a card of `facts` that fills the read's string `string`; null when none does.
constexpr const LayoutField* FieldFilling(const CardKindFacts& facts, ReadString string) {
  for (std::size_t i = 0; i < facts.layout.count; ++i) {
    if (facts.layout.fields[i].fills == string) return &facts.layout.fields[i];
  }
  return nullptr;
}

// Where `field` lies; {0, 0} for none.
constexpr TextField PlaceOf(const LayoutField* field) {
  return field == nullptr ? TextField{0, 0} : TextField{field->offset, field->bytes};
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

// The check character of an ID number (resident card, "J", "Y"): ISO 7064 MOD 11-2 over its
// first 17 digits, `digits` (weights 7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2; the weighted sum
// modulo 11 picks the character of "10X98765432"). '\0' when `digits` is not 17 digits.
constexpr char IdNumberCheckCharacter(const char* digits, std::size_t length) {
  constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  if (length != 17) return '\0';
  int sum = 0;
  for (std::size_t i = 0; i < 17; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return '\0';
    sum += (digits[i] - '0') * kWeights[i];
  }
  return "10X98765432"[sum % 11];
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

// A kind that is parsed fills the read's number; no two of its fields fill the same string,
// and none fills a string that does not come from the text message. Its holder's name when
// blank is one of its fields.
constexpr bool FieldsFillTheRightStrings(const CardKindFacts& facts) {
  if (!facts.layoutKnown()) return facts.holderNameWhenBlank == nullptr;
  bool fillsNumber = false;
  for (std::size_t i = 0; i < facts.layout.count; ++i) {
    const ReadString fills = facts.layout.fields[i].fills;
    if (fills == ReadString::kNone) continue;
    if (!FromTextMessage(fills)) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (facts.layout.fields[j].fills == fills) return false;
    }
    fillsNumber = fillsNumber || fills == ReadString::kNumber;
  }
  if (!fillsNumber) return false;
  return facts.holderNameWhenBlank == nullptr ||
         FieldOf(facts, facts.holderNameWhenBlank).bytes != 0;
}

// Every kind has a name for people, a number of its own.
constexpr bool NameTextsAreDistinct() {
  for (std::size_t i = 0; i < kCardKindCount; ++i) {
    if (kCardKinds[i].nameText <= 0) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kCardKinds[j].nameText == kCardKinds[i].nameText) return false;
    }
  }
  return true;
}

constexpr bool LayoutsAreSound() {
  for (const CardKindFacts& facts : kCardKinds) {
    if (!LayoutIsSound(facts.layout) || !FieldsFillTheRightStrings(facts)) return false;
  }
  return true;
}

static_assert(RowsFollowTheEnum(), "one row per card kind, in the order of CardKind");
static_assert(TypeCharactersAreDistinctAndPrintable(),
              "the resident card's row first, every other kind a printable character of its own");
static_assert(LayoutsAreSound(),
              "each layout's fields in order, named once, before the card type; a string of a "
              "read filled once, the number by every layout");
static_assert(NameTextsAreDistinct(), "every kind's name a text of its own");
static_assert(IdNumberCheckCharacter("11010519900307123", 17) == '9' &&
                  IdNumberCheckCharacter("11010819980520002", 17) == 'X',
              "MOD 11-2 as the card standard gives it");

}  // namespace table_checks

}  // namespace card_kinds

#endif  // CARDLINK_CARDS_CARD_KINDS_H_
