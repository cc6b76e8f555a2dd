// PERSONINFOA and the parser of the card's text and additional messages.
//
// Each card kind's layout (where its fields lie, their names in LastParsedCard and the string
// of a read each fills) is the kinds' table; the parser adds the record field behind each
// string and how its code is shown. The newest address: the additional message holds 70-byte
// address entries, appended as the address changes; the last entry that is not blank is the
// newest. A final entry shorter than 70 bytes counts with the bytes it has.
#include "host/person_info.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/host_internal.h"

namespace {

constexpr int kTextMessageBytes = static_cast<int>(card_kinds::kTextMessageBytes);
constexpr int kCardTypeOffset = static_cast<int>(card_kinds::kCardTypeOffset);
constexpr int kAddressEntryBytes = 70;

const char* const kNations[] = {
    nullptr,  "汉",   "蒙古",     "回",   "藏",     "维吾尔", "苗",   "彝",       "壮",
    "布依",   "朝鲜", "满",       "侗",   "瑶",     "白",     "土家", "哈尼",     "哈萨克",
    "傣",     "黎",   "傈僳",     "佤",   "畲",     "高山",   "拉祜", "水",       "东乡",
    "纳西",   "景颇", "柯尔克孜", "土",   "达斡尔", "仫佬",   "羌",   "布朗",     "撒拉",
    "毛南",   "仡佬", "锡伯",     "阿昌", "普米",   "塔吉克", "怒",   "乌孜别克", "俄罗斯",
    "鄂温克", "德昂", "保安",     "裕固", "京",     "塔塔尔", "独龙", "鄂伦春",   "赫哲",
    "门巴",   "珞巴", "基诺",
};
static_assert(sizeof kNations / sizeof kNations[0] == 57, "nation codes 01 to 56");

// The UCS-2LE text of `length` bytes at `bytes` in GBK, without its trailing padding (blanks
// and NULs). An odd final byte is ignored. `*converted` becomes false when the host has no
// converter (and stays as it was otherwise).
std::string FieldText(const unsigned char* bytes, int length, bool* converted) {
  if (bytes == nullptr || length <= 0) return std::string();
  int units = length / 2;
  while (units > 0) {
    unsigned unit = bytes[2 * units - 2] | (bytes[2 * units - 1] << 8);
    if (unit != 0x0020 && unit != 0x0000) break;
    --units;
  }
  bool ok = true;
  std::string text = host_internal::Convert(host_internal::Encoding::kUcs2le, "GBK",
                                            reinterpret_cast<const char*>(bytes),
                                            static_cast<size_t>(units) * 2, &ok);
  if (!ok) *converted = false;
  return text;
}

// How many bytes of the GBK text `text` fit into `room` bytes without splitting a character.
size_t GbkFit(const char* text, size_t length, size_t room) {
  size_t used = 0;
  while (used < length) {
    unsigned char lead = static_cast<unsigned char>(text[used]);
    size_t step = (lead >= 0x81 && lead <= 0xFE && used + 1 < length) ? 2 : 1;
    if (used + step > room) break;
    used += step;
  }
  return used;
}

// Copies `text` into the field of `width` bytes, NUL-terminated, cut on a character boundary.
void Store(char* field, size_t width, const std::string& text) {
  std::memset(field, 0, width);
  size_t length = GbkFit(text.data(), text.size(), width - 1);
  std::memcpy(field, text.data(), length);
}

std::string SexText(const std::string& code) {
  if (code == "0") return "未知";
  if (code == "1") return "男";
  if (code == "2") return "女";
  if (code == "9") return "未说明";
  return code;
}

std::string NationText(const std::string& code) {
  if (code.size() == 2 && code[0] >= '0' && code[0] <= '9' && code[1] >= '0' && code[1] <= '9') {
    int number = (code[0] - '0') * 10 + (code[1] - '0');
    int known = static_cast<int>(sizeof kNations / sizeof kNations[0]);
    if (number >= 1 && number < known) return kNations[number];
    if (number == 97) return "其他";
    if (number == 98) return "外国血统中国籍人士";
  }
  return code;
}

// Trims trailing blanks of a NUL-terminated field and makes sure that it ends within `width`.
void Localise(char* field, size_t width) {
  size_t length = strnlen(field, width);
  if (length == width) length = GbkFit(field, width, width - 1);
  while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == '\t')) --length;
  std::memset(field + length, 0, width - length);
}

// How a field's text is shown: as it stands, or a code turned into its text.
enum class Coding { kText, kSex, kNation };

// The record field behind each of a read's strings that the record holds, and how its code
// is shown. A card's field fills the string its layout names (cards/card_kinds.h); a field
// that fills none of these is only in LastParsedCard.
struct RecordField {
  card_kinds::ReadString string;
  size_t offset;
  size_t width;
  Coding coding;
};

#define RECORD_FIELD(member) offsetof(PERSONINFOA, member), sizeof(PERSONINFOA::member)

constexpr RecordField kRecordFields[] = {
    {card_kinds::ReadString::kName, RECORD_FIELD(name), Coding::kText},
    {card_kinds::ReadString::kSex, RECORD_FIELD(sex), Coding::kSex},
    {card_kinds::ReadString::kNation, RECORD_FIELD(nation), Coding::kNation},
    {card_kinds::ReadString::kBirthDate, RECORD_FIELD(birthday), Coding::kText},
    {card_kinds::ReadString::kNumber, RECORD_FIELD(cardId), Coding::kText},
    {card_kinds::ReadString::kAddress, RECORD_FIELD(address), Coding::kText},
    {card_kinds::ReadString::kAuthority, RECORD_FIELD(police), Coding::kText},
    {card_kinds::ReadString::kValidStart, RECORD_FIELD(validStart), Coding::kText},
    {card_kinds::ReadString::kValidEnd, RECORD_FIELD(validEnd), Coding::kText},
};

#undef RECORD_FIELD

// The record field that fills the read's string `string`; null when the record has none.
const RecordField* RecordFieldOf(card_kinds::ReadString string) {
  for (const RecordField& field : kRecordFields) {
    if (field.string == string) return &field;
  }
  return nullptr;
}

// The card kind of a text message of `length` bytes, and its card type as text.
CardKind KindOf(const unsigned char* text, int length, std::string* typeText) {
  typeText->clear();
  if (length < kCardTypeOffset + 2) return CardKind::kResident;
  unsigned unit = text[kCardTypeOffset] | (text[kCardTypeOffset + 1] << 8);
  const card_kinds::CardKindFacts* facts = card_kinds::FactsOfTypeUnit(unit);
  if (facts != nullptr && facts->kind == CardKind::kResident) return CardKind::kResident;
  if (unit > 0x20 && unit < 0x7F) {
    typeText->assign(1, static_cast<char>(unit));
  } else {
    char code[8];
    std::snprintf(code, sizeof code, "U+%04X", unit);
    typeText->assign(code);
  }
  return facts == nullptr ? CardKind::kUnknown : facts->kind;
}

// The text to show for a field's code: its text, or the code itself when the text does not
// fit the record field (the sex field holds one character, so "未知" and "未说明" do not fit)
// rather than a cut, misleading text.
std::string Shown(Coding coding, const std::string& code, size_t width) {
  if (code.empty() || coding == Coding::kText) return code;
  std::string text = coding == Coding::kSex ? SexText(code) : NationText(code);
  return width == 0 || text.size() < width ? text : code;
}

thread_local ParsedCard t_lastParsedCard;

}  // namespace

PERSONINFOA::PERSONINFOA() { std::memset(this, 0, sizeof *this); }

void PERSONINFOA::toLocal() {
  Localise(name, sizeof name);
  Localise(sex, sizeof sex);
  Localise(nation, sizeof nation);
  Localise(birthday, sizeof birthday);
  Localise(address, sizeof address);
  Localise(cardId, sizeof cardId);
  Localise(police, sizeof police);
  Localise(validStart, sizeof validStart);
  Localise(validEnd, sizeof validEnd);
  Localise(newestAddress, sizeof newestAddress);
}

int Parse2ndMsg(PERSONINFOA* info, const unsigned char* text, int textLength,
                const unsigned char* additional, int additionalLength, const unsigned char*, int,
                int) {
  // Filled in place, so that its strings keep their storage from one parse to the next.
  ParsedCard& card = t_lastParsedCard;
  card.parsed = false;
  if (info == nullptr) {
    card = ParsedCard();
    return kParseNoRecord;
  }
  *info = PERSONINFOA();
  if (text == nullptr || textLength < 0) textLength = 0;
  if (additional == nullptr || additionalLength < 0) additionalLength = 0;

  card.kind = KindOf(text, textLength, &card.cardType);
  // A refused or damaged card leaves an empty record, and nothing but its type in
  // LastParsedCard.
  auto refuse = [&](int result) {
    *info = PERSONINFOA();
    card.fields.clear();
    return result;
  };
  size_t filled = 0;
  auto add = [&](const char* key, const char* value, size_t length) {
    if (filled == card.fields.size()) card.fields.emplace_back();
    card.fields[filled].first.assign(key);
    card.fields[filled].second.assign(value, length);
    ++filled;
  };
  const card_kinds::CardKindFacts* facts = card_kinds::FactsOf(card.kind);
  if (facts == nullptr || !facts->layoutKnown()) return refuse(kParseUnknownCardType);
  // Whether a text too long for its record field fails the parse. The resident card keeps its
  // long-standing cut on a character boundary.
  const bool wholeFieldsOnly = card.kind != CardKind::kResident;

  bool converted = true;
  char* record = reinterpret_cast<char*>(info);
  for (size_t i = 0; i < facts->layout.count; ++i) {
    const card_kinds::LayoutField& field = facts->layout.fields[i];
    const RecordField* target = RecordFieldOf(field.fills);
    const int offset = static_cast<int>(field.offset);
    // The part of the field that lies within the message (all of it but on a short message).
    int available = textLength - offset;
    if (available > static_cast<int>(field.bytes)) available = static_cast<int>(field.bytes);
    std::string shown =
        Shown(target == nullptr ? Coding::kText : target->coding,
              available > 0 ? FieldText(text + offset, available, &converted) : std::string(),
              target == nullptr ? 0 : target->width);
    if (!converted) return refuse(kParseNotConverted);
    if (target == nullptr) {
      add(field.name, shown.data(), shown.size());
      continue;
    }
    char* stored = record + target->offset;
    if (wholeFieldsOnly && shown.size() >= target->width) return refuse(kParseDamaged);
    Store(stored, target->width, shown);
    add(field.name, stored, strnlen(stored, target->width));
  }

  for (int entry = 0; entry < additionalLength; entry += kAddressEntryBytes) {
    int available = additionalLength - entry;
    if (available > kAddressEntryBytes) available = kAddressEntryBytes;
    std::string address = FieldText(additional + entry, available, &converted);
    if (!address.empty()) Store(info->newestAddress, sizeof info->newestAddress, address);
  }
  if (!converted) return refuse(kParseNotConverted);
  add("newestAddress", info->newestAddress,
      strnlen(info->newestAddress, sizeof info->newestAddress));
  card.fields.resize(filled);
  card.parsed = true;
  return textLength >= kTextMessageBytes ? kParsed : kParsedShort;
}

ParsedCard LastParsedCard() { return t_lastParsedCard; }

void ClearLastParsedCard() { t_lastParsedCard = ParsedCard(); }

std::string getCardName(HW_CARD_TYPE type) {
  switch (type) {
    case HW_CARD_2ND_ID:
      return "居民身份证";
    case HW_CARD_IC:
      return "IC卡";
    case HW_CARD_MAGNETIC:
      return "磁条卡";
    default:
      return std::string();
  }
}
