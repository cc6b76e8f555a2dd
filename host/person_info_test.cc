// Parse2ndMsg on card messages built here, in exactly-sized heap buffers so that the
// sanitizer catches any read past the lengths given.
#include "host/person_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/host_settings.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::Gbk;

// UTF-8 text (characters of the basic plane, as on the card) as UCS-2LE.
std::string Ucs2(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : 2;
    unsigned code = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : (lead & 0x0F);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out += static_cast<char>(code & 0xFF);
    out += static_cast<char>(code >> 8);
    i += 1 + extra;
  }
  return out;
}

// A UCS-2LE field of `bytes` bytes: the text padded with spaces.
std::string Field(const std::string& utf8, size_t bytes) {
  std::string field = Ucs2(utf8);
  while (field.size() < bytes) field += std::string(" \0", 2);
  return field.substr(0, bytes);
}

struct Holder {
  std::string name = "张三";
  std::string sex = "1";
  std::string nation = "01";
  std::string birth = "19900307";
  std::string address = "北京市东城区景山前街4号";
  std::string id = "11010119900307001X";
  std::string police = "北京市公安局东城分局";
  std::string validStart = "20100101";
  std::string validEnd = "20300101";
};

std::string TextMessage(const Holder& h) {
  return Field(h.name, 30) + Field(h.sex, 2) + Field(h.nation, 4) + Field(h.birth, 16) +
         Field(h.address, 70) + Field(h.id, 36) + Field(h.police, 30) + Field(h.validStart, 16) +
         Field(h.validEnd, 16) + Field("", 36);
}

// A heap copy of exactly `length` bytes of `bytes` (the rest zero if `length` is larger).
std::unique_ptr<unsigned char[]> Exact(const std::string& bytes, size_t length) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[length == 0 ? 1 : length]);
  std::memset(copy.get(), 0, length == 0 ? 1 : length);
  std::memcpy(copy.get(), bytes.data(), bytes.size() < length ? bytes.size() : length);
  return copy;
}

int Parse(PERSONINFOA* info, const std::string& text, int textLength,
          const std::string& additional = std::string(), int additionalLength = 0) {
  auto t = Exact(text, textLength > 0 ? textLength : 0);
  auto a = Exact(additional, additionalLength > 0 ? additionalLength : 0);
  return Parse2ndMsg(info, t.get(), textLength, a.get(), additionalLength, nullptr, 0, 0);
}

TEST(Parse2ndMsg, FillsEveryFieldInGbk) {
  Holder h;
  std::string text = TextMessage(h);
  ASSERT_EQ(text.size(), 256u);
  std::string additional = Field("北京市西城区新街口外大街19号", 70);
  PERSONINFOA info;
  EXPECT_EQ(Parse(&info, text, 256, additional, 70), 0);
  EXPECT_EQ(std::string(info.name), Gbk("张三"));
  EXPECT_EQ(std::string(info.sex), Gbk("男"));
  EXPECT_EQ(std::string(info.nation), Gbk("汉"));
  EXPECT_STREQ(info.birthday, "19900307");
  EXPECT_EQ(std::string(info.address), Gbk(h.address));
  EXPECT_STREQ(info.cardId, "11010119900307001X");
  EXPECT_EQ(std::string(info.police), Gbk(h.police));
  EXPECT_STREQ(info.validStart, "20100101");
  EXPECT_STREQ(info.validEnd, "20300101");
  EXPECT_EQ(std::string(info.newestAddress), Gbk("北京市西城区新街口外大街19号"));
}

struct CodeCase {
  const char* sex;
  const char* nation;
  const char* sexText;
  const char* nationText;
};

TEST(Parse2ndMsg, TurnsCodesIntoTexts) {
  const CodeCase cases[] = {
      // 未知 and 未说明 do not fit the 4-byte sex field: the code is kept.
      {"0", "02", "0", "蒙古"},      {"2", "56", "女", "基诺"},
      {"9", "97", "9", "其他"},      {"2", "98", "女", "外国血统中国籍人士"},
      {"5", "77", "5", "77"},  // unknown codes are kept
      {"1", "43", "男", "乌孜别克"},
  };
  for (const CodeCase& c : cases) {
    Holder h;
    h.sex = c.sex;
    h.nation = c.nation;
    PERSONINFOA info;
    Parse(&info, TextMessage(h), 256);
    EXPECT_EQ(std::string(info.sex), Gbk(c.sexText)) << c.sex;
    EXPECT_EQ(std::string(info.nation), Gbk(c.nationText)) << c.nation;
  }
}

TEST(Parse2ndMsg, FullWidthFieldsFitTheirRecordFields) {
  Holder h;
  h.name = "欧阳一二三四五六七八九十甲乙丙";  // 15 characters: 30 bytes of GBK
  h.address = std::string(35, 'A');           // 35 characters of ASCII
  h.police = "一二三四五六七八九十甲乙丙丁戊";
  h.validEnd = "长期";
  PERSONINFOA info;
  Parse(&info, TextMessage(h), 256);
  EXPECT_EQ(std::string(info.name), Gbk(h.name));
  EXPECT_EQ(std::string(info.address), h.address);
  EXPECT_EQ(std::string(info.police), Gbk(h.police));
  EXPECT_EQ(std::string(info.validEnd), Gbk("长期"));
  EXPECT_EQ(info.name[31], '\0');
}

TEST(Parse2ndMsg, ShortMessageLeavesMissingFieldsEmpty) {
  Holder h;
  PERSONINFOA info;
  std::memcpy(info.police, "stale", 6);
  // 100 bytes: name, sex, nation, birth date (52 bytes), then 48 of the 70 address bytes.
  EXPECT_EQ(Parse(&info, TextMessage(h), 100), 1);
  EXPECT_EQ(std::string(info.name), Gbk("张三"));
  EXPECT_STREQ(info.birthday, "19900307");
  EXPECT_EQ(std::string(info.address), Gbk("北京市东城区景山前街4号"));
  EXPECT_STREQ(info.cardId, "");
  EXPECT_STREQ(info.police, "");
  EXPECT_STREQ(info.validEnd, "");

  // An odd length cuts the half character off.
  EXPECT_EQ(Parse(&info, TextMessage(h), 31), 1);
  EXPECT_EQ(std::string(info.name), Gbk("张三"));
  EXPECT_STREQ(info.sex, "");
  EXPECT_EQ(Parse(&info, TextMessage(h), 3), 1);
  EXPECT_EQ(std::string(info.name), Gbk("张"));
}

TEST(Parse2ndMsg, OversizedMessageReadsOnlyTheFields) {
  Holder h;
  std::string text = TextMessage(h) + std::string(4000 - 256, '\x41');
  PERSONINFOA info;
  EXPECT_EQ(Parse(&info, text, 4000, Field("", 4001), 4001), 0);
  EXPECT_STREQ(info.cardId, "11010119900307001X");
  EXPECT_STREQ(info.newestAddress, "");
}

TEST(Parse2ndMsg, ZeroNegativeAndNullLengthsAreSafe) {
  PERSONINFOA info;
  EXPECT_EQ(Parse(&info, "", 0), 1);
  EXPECT_STREQ(info.name, "");
  EXPECT_EQ(Parse(&info, TextMessage(Holder()), -5, "x", -1), 1);
  EXPECT_STREQ(info.name, "");
  EXPECT_EQ(Parse2ndMsg(&info, nullptr, 256, nullptr, 70, nullptr, 1024, 0), 1);
  std::string text = TextMessage(Holder());
  auto exact = Exact(text, 256);
  EXPECT_EQ(Parse2ndMsg(&info, exact.get(), 256, nullptr, 70, nullptr, 0, 0), 0);
  EXPECT_STREQ(info.newestAddress, "");
  EXPECT_EQ(Parse2ndMsg(nullptr, exact.get(), 256, nullptr, 0, nullptr, 0, 0), -1);
}

TEST(Parse2ndMsg, NewestAddressIsTheLastNonBlankEntry) {
  std::string additional =
      Field("第一次迁入地址", 70) + Field("第二次迁入地址", 70) + Field("", 70);
  PERSONINFOA info;
  Parse(&info, TextMessage(Holder()), 256, additional, 210);
  EXPECT_EQ(std::string(info.newestAddress), Gbk("第二次迁入地址"));
  // A final entry shorter than 70 bytes counts with what it has.
  Parse(&info, TextMessage(Holder()), 256, Field("甲", 70) + Field("乙地", 10), 80);
  EXPECT_EQ(std::string(info.newestAddress), Gbk("乙地"));
}

TEST(Parse2ndMsg, CharactersWithoutGbkFormBecomeQuestionMarks) {
  Holder h;
  h.name = "A\xE2\x82\xA9Z";  // U+20A9 WON SIGN has no GBK form
  PERSONINFOA info;
  Parse(&info, TextMessage(h), 256);
  EXPECT_STREQ(info.name, "A?Z");
}

// Without a converter into GBK the texts would be stored as raw UCS-2 bytes: the parse fails
// and the record stays empty instead.
TEST(Parse2ndMsg, NoConverterIntoGbkFailsWithAnEmptyRecord) {
  HostSettings::SetGbkConversionAvailable(false);
  PERSONINFOA info;
  const int result = Parse(&info, TextMessage(Holder()), 256, Field("第一次迁入地址", 70), 70);
  PERSONINFOA onlyAdditional;
  const int additionalResult = Parse(&onlyAdditional, "", 0, Field("第一次迁入地址", 70), 70);
  HostSettings::SetGbkConversionAvailable(true);
  EXPECT_EQ(result, kParseNotConverted);
  EXPECT_EQ(additionalResult, kParseNotConverted);
  for (const PERSONINFOA* record : {&info, &onlyAdditional}) {
    EXPECT_EQ(std::string(record->name, sizeof record->name), std::string(32, '\0'));
    EXPECT_STREQ(record->cardId, "");
    EXPECT_STREQ(record->newestAddress, "");
  }
  // An empty message needs no converter.
  HostSettings::SetGbkConversionAvailable(false);
  EXPECT_EQ(Parse(&info, "", 0), 1);
  HostSettings::SetGbkConversionAvailable(true);
  EXPECT_EQ(Parse(&info, TextMessage(Holder()), 256), 0);
  EXPECT_STREQ(info.cardId, "11010119900307001X");
}

TEST(PersonInfo, ToLocalTerminatesAndTrims) {
  PERSONINFOA info;
  EXPECT_STREQ(info.name, "");
  std::memcpy(info.birthday, "19900307   ", 11);
  std::memset(info.sex, 'x', sizeof info.sex);    // no terminator within the width
  std::string gbk = Gbk("一二三四五六七八九十");  // 20 bytes in a 20-byte field
  std::memcpy(info.nation, gbk.data(), 20);
  info.toLocal();
  EXPECT_STREQ(info.birthday, "19900307");
  EXPECT_STREQ(info.sex, "xxx");
  EXPECT_EQ(std::string(info.nation), Gbk("一二三四五六七八九"));  // not split in half
}

// The card layouts beyond the resident card. A message is built field by field at the offsets
// of the card's layout; every other byte is a space, the card type character at 248.

// `utf8` as the UCS-2LE field of `bytes` bytes at `offset` of `message`.
void Place(std::string* message, int offset, int bytes, const std::string& utf8) {
  message->replace(offset, bytes, Field(utf8, bytes));
}

std::string BlankMessage(char16_t cardType) {
  std::string message = Field("", 256);
  message[248] = static_cast<char>(cardType & 0xFF);
  message[249] = static_cast<char>(cardType >> 8);
  return message;
}

struct LayoutCase {
  const char* key;  // the field's name in LastParsedCard
  int offset;       // where it lies in the message
  int bytes;
  const char* text;                    // UTF-8, placed in the message
  const char* shown;                   // UTF-8, as the record and LastParsedCard give it
  char* (*recordField)(PERSONINFOA&);  // null: LastParsedCard only
};

// The record fields, each with its width, for the checks below.
struct RecordField {
  const char* name;
  char* (*field)(PERSONINFOA&);
  size_t width;
};
const RecordField kRecordFields[] = {
    {"name", [](PERSONINFOA& r) { return r.name; }, sizeof(PERSONINFOA::name)},
    {"sex", [](PERSONINFOA& r) { return r.sex; }, sizeof(PERSONINFOA::sex)},
    {"nation", [](PERSONINFOA& r) { return r.nation; }, sizeof(PERSONINFOA::nation)},
    {"birthday", [](PERSONINFOA& r) { return r.birthday; }, sizeof(PERSONINFOA::birthday)},
    {"address", [](PERSONINFOA& r) { return r.address; }, sizeof(PERSONINFOA::address)},
    {"cardId", [](PERSONINFOA& r) { return r.cardId; }, sizeof(PERSONINFOA::cardId)},
    {"police", [](PERSONINFOA& r) { return r.police; }, sizeof(PERSONINFOA::police)},
    {"validStart", [](PERSONINFOA& r) { return r.validStart; }, sizeof(PERSONINFOA::validStart)},
    {"validEnd", [](PERSONINFOA& r) { return r.validEnd; }, sizeof(PERSONINFOA::validEnd)},
    {"newestAddress", [](PERSONINFOA& r) { return r.newestAddress; },
     sizeof(PERSONINFOA::newestAddress)},
};

char* Name(PERSONINFOA& r) { return r.name; }
char* Sex(PERSONINFOA& r) { return r.sex; }
char* Birthday(PERSONINFOA& r) { return r.birthday; }
char* Address(PERSONINFOA& r) { return r.address; }
char* CardId(PERSONINFOA& r) { return r.cardId; }
char* Police(PERSONINFOA& r) { return r.police; }
char* ValidStart(PERSONINFOA& r) { return r.validStart; }
char* ValidEnd(PERSONINFOA& r) { return r.validEnd; }

struct CardLayout {
  const char* label;
  char16_t cardType;
  CardKind kind;
  std::vector<LayoutCase> fields;
};

// Each text fills its field to the last character where the field allows, so that a field
// read from the wrong offset or with the wrong width shows.
const CardLayout kLayouts[] = {
    {"permit",
     u'J',
     CardKind::kHkMoTwPermit,
     {
         {"name", 0, 30, "欧阳一二三四五六七八九十甲乙丙", "欧阳一二三四五六七八九十甲乙丙", Name},
         {"sex", 30, 2, "2", "女", Sex},
         {"birthDate", 36, 16, "19880229", "19880229", Birthday},
         {"address", 52, 70, "香港特别行政区九龙某某道一二三四五六七八九十号甲乙丙丁戊己庚辛壬",
          "香港特别行政区九龙某某道一二三四五六七八九十号甲乙丙丁戊己庚辛壬", Address},
         {"idNumber", 122, 36, "810000198802290028", "810000198802290028", CardId},
         {"authority", 158, 30, "某市公安局出入境管理局一二三四", "某市公安局出入境管理局一二三四",
          Police},
         {"validStart", 188, 16, "20190101", "20190101", ValidStart},
         {"validEnd", 204, 16, "20240101", "20240101", ValidEnd},
         {"travelPermitNumber", 220, 18, "H12345678", "H12345678", nullptr},
         {"issueCount", 238, 4, "03", "03", nullptr},
     }},
    {"foreign 2017",
     u'I',
     CardKind::kForeign2017,
     {
         {"englishName", 0, 120, "SAMPLE-EXAMPLE, ALEXANDRA MARIA JOSEPHINE CHRISTINA ELIZABET",
          "SAMPLE-EXAMPLE, ALEXANDRA MARIA JOSEPHINE CHRISTINA ELIZABET", nullptr},
         {"sex", 120, 2, "1", "男", Sex},
         {"cardNumber", 122, 30, "GBR110079061002", "GBR110079061002", CardId},
         {"nationality", 152, 6, "GBR", "GBR", nullptr},
         {"chineseName", 158, 30, "亚历山德拉一二三四五六七八九十",
          "亚历山德拉一二三四五六七八九十", Name},
         {"validStart", 188, 16, "20170615", "20170615", ValidStart},
         {"validEnd", 204, 16, "20270615", "20270615", ValidEnd},
         {"birthDate", 220, 16, "19790611", "19790611", Birthday},
         {"cardVersion", 236, 4, "01", "01", nullptr},
         {"authorityCode", 240, 8, "1100", "1100", nullptr},
     }},
};

std::string MessageOf(const CardLayout& layout) {
  std::string message = BlankMessage(layout.cardType);
  for (const LayoutCase& field : layout.fields) {
    Place(&message, field.offset, field.bytes, field.text);
  }
  return message;
}

TEST(Parse2ndMsgLayouts, EveryFieldAtItsOffset) {
  for (const CardLayout& layout : kLayouts) {
    SCOPED_TRACE(layout.label);
    std::string message = MessageOf(layout);
    ASSERT_EQ(message.size(), 256u);
    PERSONINFOA info;
    ASSERT_EQ(Parse(&info, message, 256, Field("某省某市某区某路1号", 70), 70), kParsed);
    std::vector<std::pair<std::string, std::string>> expected;
    for (const LayoutCase& field : layout.fields) {
      expected.emplace_back(field.key, Gbk(field.shown));
      if (field.recordField != nullptr) {
        EXPECT_EQ(std::string(field.recordField(info)), Gbk(field.shown)) << field.key;
      }
    }
    expected.emplace_back("newestAddress", Gbk("某省某市某区某路1号"));
    EXPECT_EQ(std::string(info.newestAddress), Gbk("某省某市某区某路1号"));
    // A field that the card does not have stays empty: no nation on either card, no address
    // and no authority name on the foreign card.
    EXPECT_STREQ(info.nation, "");
    if (layout.kind == CardKind::kForeign2017) {
      EXPECT_STREQ(info.address, "");
      EXPECT_STREQ(info.police, "");
    }
    ParsedCard card = LastParsedCard();
    EXPECT_EQ(card.cardType, std::string(1, static_cast<char>(layout.cardType)));
    EXPECT_TRUE(card.parsed);
    EXPECT_EQ(card.kind, layout.kind);
    EXPECT_EQ(card.fields, expected);

    // Every field ends within its width; toLocal changes nothing of a parsed record.
    PERSONINFOA local = info;
    local.toLocal();
    for (const RecordField& field : kRecordFields) {
      EXPECT_NE(std::memchr(field.field(info), '\0', field.width), nullptr) << field.name;
      EXPECT_STREQ(field.field(local), field.field(info)) << field.name;
    }
  }
}

TEST(Parse2ndMsgLayouts, PaddingIsTrimmedAndAnEmptyFieldIsEmpty) {
  // An "I" card without a Chinese name, fields padded with spaces or with NULs.
  std::string message = MessageOf(kLayouts[1]);
  Place(&message, 158, 30, "");
  message.replace(0, 120, Field("DOE, JANE", 18) + std::string(102, '\0'));
  message.replace(152, 6, Field("CA", 4) + std::string(2, '\0'));  // a two-letter code
  PERSONINFOA info;
  ASSERT_EQ(Parse(&info, message, 256), kParsed);
  EXPECT_STREQ(info.name, "");
  EXPECT_STREQ(info.cardId, "GBR110079061002");
  ParsedCard card = LastParsedCard();
  ASSERT_GE(card.fields.size(), 5u);
  EXPECT_EQ(card.fields[0], std::make_pair(std::string("englishName"), std::string("DOE, JANE")));
  EXPECT_EQ(card.fields[3], std::make_pair(std::string("nationality"), std::string("CA")));
  EXPECT_EQ(card.fields[4], std::make_pair(std::string("chineseName"), std::string()));

  // Sex codes keep their resident-card rules on the other cards.
  Place(&message, 120, 2, "9");
  ASSERT_EQ(Parse(&info, message, 256), kParsed);
  EXPECT_STREQ(info.sex, "9");
}

struct RefusedCase {
  char16_t cardType;
  CardKind kind;
  const char* shown;  // ParsedCard::cardType
};

TEST(Parse2ndMsgLayouts, UnknownLayoutsAreRefusedNotParsed) {
  const RefusedCase cases[] = {
      {u'Y', CardKind::kForeign2023, "Y"},   {u'A', CardKind::kUnknown, "A"},
      {u'j', CardKind::kUnknown, "j"},       {u'\x01', CardKind::kUnknown, "U+0001"},
      {u'中', CardKind::kUnknown, "U+4E2D"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.shown);
    // A message that the resident layout would read as a holder.
    std::string message = TextMessage(Holder());
    message[248] = static_cast<char>(c.cardType & 0xFF);
    message[249] = static_cast<char>(c.cardType >> 8);
    PERSONINFOA info;
    EXPECT_EQ(Parse(&info, message, 256, Field("某地", 70), 70), kParseUnknownCardType);
    for (const RecordField& field : kRecordFields) {
      EXPECT_STREQ(field.field(info), "") << field.name;
    }
    ParsedCard card = LastParsedCard();
    EXPECT_FALSE(card.parsed);
    EXPECT_EQ(card.kind, c.kind);
    EXPECT_EQ(card.cardType, c.shown);
    EXPECT_TRUE(card.fields.empty());
  }
}

TEST(Parse2ndMsgLayouts, ResidentCardTypeAndShortMessages) {
  // A space, U+0000, or a message too short to reach the type: the resident layout, with
  // nothing in the fields of the other cards.
  std::string spaced = TextMessage(Holder());
  std::string zeroed = spaced;
  zeroed[248] = zeroed[249] = '\0';
  std::string typed = spaced;
  typed[248] = 'J';  // beyond a 249-byte message
  const std::pair<std::string, int> cases[] = {{spaced, 256}, {zeroed, 256}, {typed, 249}};
  for (const auto& c : cases) {
    PERSONINFOA info;
    // After a card with more fields: nothing of it stays in LastParsedCard.
    ASSERT_EQ(Parse(&info, MessageOf(kLayouts[0]), 256), kParsed);
    EXPECT_EQ(Parse(&info, c.first, c.second), c.second == 256 ? kParsed : kParsedShort);
    EXPECT_STREQ(info.cardId, "11010119900307001X");
    ParsedCard card = LastParsedCard();
    EXPECT_EQ(card.kind, CardKind::kResident);
    EXPECT_EQ(card.cardType, "");
    ASSERT_EQ(card.fields.size(), 10u);
    EXPECT_EQ(card.fields[2], std::make_pair(std::string("nation"), Gbk("汉")));
    EXPECT_EQ(card.fields[5], std::make_pair(std::string("idNumber"), std::string(info.cardId)));
  }
  PERSONINFOA info;
  EXPECT_EQ(Parse2ndMsg(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0), kParseNoRecord);
  EXPECT_FALSE(LastParsedCard().parsed);
}

TEST(Parse2ndMsgLayouts, TextTooLongForItsFieldFailsTheOtherCards) {
  // Chinese characters in a date or a number take twice the bytes: the resident card keeps
  // its cut on a character boundary, the other cards refuse rather than cut.
  std::string permit = MessageOf(kLayouts[0]);
  Place(&permit, 188, 16, "二〇一九年一月一");
  std::string foreign = MessageOf(kLayouts[1]);
  Place(&foreign, 122, 30, "GBR一二三四五六七八九十一二");
  for (const std::string& message : {permit, foreign}) {
    PERSONINFOA info;
    EXPECT_EQ(Parse(&info, message, 256), kParseDamaged);
    EXPECT_STREQ(info.validStart, "");
    EXPECT_STREQ(info.cardId, "");
    EXPECT_STREQ(info.name, "");
    EXPECT_FALSE(LastParsedCard().parsed);
    EXPECT_TRUE(LastParsedCard().fields.empty());
  }
  Holder h;
  h.validStart = "二〇一〇年一月一";
  PERSONINFOA info;
  EXPECT_EQ(Parse(&info, TextMessage(h), 256), kParsed);
  EXPECT_EQ(std::string(info.validStart), Gbk("二〇一〇年"));
}

TEST(Parse2ndMsgLayouts, LastParsedCardIsPerThread) {
  PERSONINFOA info;
  ASSERT_EQ(Parse(&info, MessageOf(kLayouts[0]), 256), kParsed);
  std::thread other([] {
    PERSONINFOA mine;
    Parse(&mine, TextMessage(Holder()), 256);
    EXPECT_EQ(LastParsedCard().kind, CardKind::kResident);
  });
  other.join();
  EXPECT_EQ(LastParsedCard().kind, CardKind::kHkMoTwPermit);
}

TEST(CardName, SecondGenerationCard) { EXPECT_EQ(getCardName(HW_CARD_2ND_ID), Gbk("居民身份证")); }

}  // namespace
