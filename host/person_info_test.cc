// Parse2ndMsg on card messages built here, in exactly-sized heap buffers so that the
// sanitizer catches any read past the lengths given.
#include "host/person_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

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

TEST(CardName, SecondGenerationCard) { EXPECT_EQ(getCardName(HW_CARD_2ND_ID), Gbk("居民身份证")); }

}  // namespace
