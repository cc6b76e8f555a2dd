// PERSONINFOA and the parser of the card's text and additional messages.
//
// The newest address: the additional message holds 70-byte address entries, appended as the
// address changes; the last entry that is not blank is the newest. A final entry shorter than
// 70 bytes counts with the bytes it has.
#include "host/person_info.h"

#include <cstring>
#include <string>

#include "host/host_internal.h"

namespace {

// Field lengths of the text message in bytes (UCS-2LE), in order.
constexpr int kNameBytes = 30;
constexpr int kSexBytes = 2;
constexpr int kNationBytes = 4;
constexpr int kBirthBytes = 16;
constexpr int kAddressBytes = 70;
constexpr int kIdBytes = 36;
constexpr int kPoliceBytes = 30;
constexpr int kValidStartBytes = 16;
constexpr int kValidEndBytes = 16;
constexpr int kTextMessageBytes = 256;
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
// and NULs). An odd final byte is ignored.
std::string FieldText(const unsigned char* bytes, int length) {
  if (bytes == nullptr || length <= 0) return std::string();
  int units = length / 2;
  while (units > 0) {
    unsigned unit = bytes[2 * units - 2] | (bytes[2 * units - 1] << 8);
    if (unit != 0x0020 && unit != 0x0000) break;
    --units;
  }
  return host_internal::Convert(host_internal::Encoding::kUcs2le, "GBK",
                                reinterpret_cast<const char*>(bytes),
                                static_cast<size_t>(units) * 2);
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

// Stores the text of a code; a text longer than the field (the sex field holds one character,
// so "未知" and "未说明" do not fit) keeps the code instead of a cut, misleading text.
void StoreCoded(char* field, size_t width, const std::string& code,
                std::string (*text)(const std::string&)) {
  std::string shown = code.empty() ? code : text(code);
  Store(field, width, shown.size() < width ? shown : code);
}

// Trims trailing blanks of a NUL-terminated field and makes sure that it ends within `width`.
void Localise(char* field, size_t width) {
  size_t length = strnlen(field, width);
  if (length == width) length = GbkFit(field, width, width - 1);
  while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == '\t')) --length;
  std::memset(field + length, 0, width - length);
}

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
  if (info == nullptr) return -1;
  *info = PERSONINFOA();
  if (text == nullptr || textLength < 0) textLength = 0;
  if (additional == nullptr || additionalLength < 0) additionalLength = 0;

  int offset = 0;
  // The part of the next field that lies within the message.
  auto next = [&](int fieldBytes) {
    int available = textLength - offset;
    if (available > fieldBytes) available = fieldBytes;
    std::string field = available > 0 ? FieldText(text + offset, available) : std::string();
    offset += fieldBytes;
    return field;
  };
  Store(info->name, sizeof info->name, next(kNameBytes));
  StoreCoded(info->sex, sizeof info->sex, next(kSexBytes), SexText);
  StoreCoded(info->nation, sizeof info->nation, next(kNationBytes), NationText);
  Store(info->birthday, sizeof info->birthday, next(kBirthBytes));
  Store(info->address, sizeof info->address, next(kAddressBytes));
  Store(info->cardId, sizeof info->cardId, next(kIdBytes));
  Store(info->police, sizeof info->police, next(kPoliceBytes));
  Store(info->validStart, sizeof info->validStart, next(kValidStartBytes));
  Store(info->validEnd, sizeof info->validEnd, next(kValidEndBytes));

  for (int entry = 0; entry < additionalLength; entry += kAddressEntryBytes) {
    int available = additionalLength - entry;
    if (available > kAddressEntryBytes) available = kAddressEntryBytes;
    std::string address = FieldText(additional + entry, available);
    if (!address.empty()) Store(info->newestAddress, sizeof info->newestAddress, address);
  }
  return textLength >= kTextMessageBytes ? 0 : 1;
}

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
