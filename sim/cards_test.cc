// Card messages, ID numbers and the sample cards.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "sim/sim.h"

namespace sdtsim {
namespace {

// The UCS-2LE bytes of a UTF-8 text, padded with spaces to `width` characters.
std::vector<std::uint8_t> Ucs2(const std::u16string& text, std::size_t width) {
  // Starts from UTF-16 literals, so the expected bytes do not pass through the UTF-8 decoder under
  // test.
  std::u16string padded = text;
  padded.resize(width, u' ');
  std::vector<std::uint8_t> bytes;
  for (char16_t ch : padded) {
    bytes.push_back(ch & 0xFF);
    bytes.push_back(ch >> 8);
  }
  return bytes;
}

// There is no bounds check: at + n must not exceed the size, so tests assert the message size
// before slicing.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
  return std::vector<std::uint8_t>(b.begin() + at, b.begin() + at + n);
}

TEST(IdNumberTest, CheckCharacter) {
  struct Case {
    const char* id;
    bool valid;
  } cases[] = {
      {"110105199003071239", true},   {"11010519491231002X", true},  // check value 2 is X
      {"110105199003071238", false},                                 // wrong check character
      {"11010519491231002x", false},                                 // only an upper-case X
      {"11010519900307123", false},                                  // 17 characters
      {"1101051990030712390", false}, {"1101A5199003071239", false}, {"", false},
  };
  // The last rows break one rule each: length 17, length 19, a letter among the first 17
  // characters, and no text at all.
  for (const Case& c : cases) EXPECT_EQ(IdNumberCheckCharacterValid(c.id), c.valid) << c.id;
  // The weighted sum here is 167, which leaves 2 modulo 11 and so selects 'X'.
  EXPECT_EQ(IdNumberCheckCharacter("11010519491231002"), 'X');
  // Sixteen digits give the NUL failure value, which differs from the digit '0'.
  EXPECT_EQ(IdNumberCheckCharacter("1101051949123100"), 0);
}

TEST(TextMessageTest, FieldsSitAtTheirOffsetsInUcs2) {
  Holder h;
  h.name = "张三";
  h.sex = "1";
  h.nation = "01";
  h.birthDate = "19900307";
  h.address = "某市某路1号";
  h.idNumber = "110105199003071239";
  h.authority = "某市公安局";
  h.validStart = "20150601";
  h.validEnd = "长期";
  std::vector<std::uint8_t> text = EncodeTextMessage(h);
  // Has to be an ASSERT: the slices below would run past the end of a shorter message.
  ASSERT_EQ(text.size(), 256u);
  // The slices run on without a gap from byte 0 to 256, each starting where the last one ended (0
  // + 30 = 30, 30 + 2 = 32), so a byte written to the wrong place fails one of them.
  EXPECT_EQ(Slice(text, 0, 30), Ucs2(u"张三", 15));
  EXPECT_EQ(Slice(text, 30, 2), Ucs2(u"1", 1));
  EXPECT_EQ(Slice(text, 32, 4), Ucs2(u"01", 2));
  EXPECT_EQ(Slice(text, 36, 16), Ucs2(u"19900307", 8));
  EXPECT_EQ(Slice(text, 52, 70), Ucs2(u"某市某路1号", 35));
  EXPECT_EQ(Slice(text, 122, 36), Ucs2(u"110105199003071239", 18));
  EXPECT_EQ(Slice(text, 158, 30), Ucs2(u"某市公安局", 15));
  EXPECT_EQ(Slice(text, 188, 16), Ucs2(u"20150601", 8));
  // The end of validity may be words instead of a date; two characters are followed by six spaces
  // of padding.
  EXPECT_EQ(Slice(text, 204, 16), Ucs2(u"长期", 8));
  // The resident card leaves its last 36 bytes blank, and that includes the type character at byte
  // 248.
  EXPECT_EQ(Slice(text, 220, 36), Ucs2(u"", 18));

  // Decoding must drop the padding again, otherwise the two-character name would come back with 13
  // spaces behind it.
  Holder back;
  ASSERT_TRUE(DecodeTextMessage(text, &back));
  EXPECT_EQ(back.name, h.name);
  EXPECT_EQ(back.address, h.address);
  EXPECT_EQ(back.validEnd, "长期");
}

TEST(TextMessageTest, OtherCardsPlaceTheirFieldsAndType) {
  // The permit has no nation field: its sex field takes the 6 bytes that sex and nation share on
  // the resident card, so the fields after it keep the resident offsets up to byte 220.
  KindHolder p{CardKind::kHkMoTwPermit,
               {{"name", "梁海澄"},
                {"sex", "2"},
                {"birthDate", "19880229"},
                {"address", "某市某路1号"},
                {"idNumber", "810000198802290028"},
                {"authority", "某市公安局"},
                {"validStart", "20230301"},
                {"validEnd", "20280301"},
                {"travelPermitNumber", "H12345678"},
                {"issueCount", "01"}},
               ""};
  std::vector<std::uint8_t> permit = EncodeTextMessage(p);
  // In another order than the layout's: each field goes to its own place.
  KindHolder f{CardKind::kForeign2017,
               {{"chineseName", "简"},
                {"englishName", "DOE, JANE"},
                {"sex", "2"},
                {"cardNumber", "CAN110079061002"},
                {"nationality", "CAN"},
                {"validStart", "20170615"},
                {"validEnd", "20270615"},
                {"birthDate", "19790611"},
                {"cardVersion", "01"},
                {"authorityCode", "1100"}},
               ""};
  std::vector<std::uint8_t> foreign = EncodeTextMessage(f);
  // `at` and `bytes` count bytes, as the layouts do. For both cards the rows together cover all
  // 256 bytes. The type rows take 8 bytes, so they also prove that the three characters after the
  // type stay spaces.
  struct Case {
    const std::vector<std::uint8_t>* text;
    std::size_t at, bytes;
    std::u16string expected;
  } cases[] = {
      {&permit, 0, 30, u"梁海澄"},
      {&permit, 30, 6, u"2"},
      {&permit, 36, 16, u"19880229"},
      {&permit, 52, 70, u"某市某路1号"},
      {&permit, 122, 36, u"810000198802290028"},
      {&permit, 158, 30, u"某市公安局"},
      {&permit, 188, 16, u"20230301"},
      {&permit, 204, 16, u"20280301"},
      {&permit, 220, 18, u"H12345678"},
      {&permit, 238, 10, u"01"},
      {&permit, 248, 8, u"J"},
      {&foreign, 0, 120, u"DOE, JANE"},
      {&foreign, 120, 2, u"2"},
      {&foreign, 122, 30, u"CAN110079061002"},
      {&foreign, 152, 6, u"CAN"},
      {&foreign, 158, 30, u"简"},
      {&foreign, 188, 16, u"20170615"},
      {&foreign, 204, 16, u"20270615"},
      {&foreign, 220, 16, u"19790611"},
      {&foreign, 236, 4, u"01"},
      {&foreign, 240, 8, u"1100"},
      {&foreign, 248, 8, u"I"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.text->size(), 256u);
    // Ucs2 takes characters, hence the halved byte count. The offset is printed on failure because
    // the rows have no names.
    EXPECT_EQ(Slice(*c.text, c.at, c.bytes), Ucs2(c.expected, c.bytes / 2)) << c.at;
  }
  // A kind with no known layout still gets a full-size message: spaces everywhere except the type
  // character.
  EXPECT_EQ(EncodeTextMessage(KindHolder{CardKind::kForeign2023, {}, ""}), [] {
    std::vector<std::uint8_t> blank = Ucs2(u"", 128);
    // 128 characters make 256 bytes. Setting byte 248 alone is enough, as byte 249 is already 0
    // from the space.
    blank[248] = 'Y';
    return blank;
  }());
}

TEST(TextMessageTest, OverlongFieldsAreCutAndOtherPlanesReplaced) {
  Holder h;
  // The last two characters must be lost. They may not spill into the sex field, which starts
  // right behind the name at byte 30.
  h.name = "一二三四五六七八九十一二三四五六七";  // 17 characters into 15
  // These four bytes are one valid character, U+1F600, which does not fit in 16 bits and so
  // becomes '?'.
  h.sex = "\xF0\x9F\x98\x80";                     // outside UCS-2
  std::vector<std::uint8_t> text = EncodeTextMessage(h);
  ASSERT_EQ(text.size(), 256u);
  EXPECT_EQ(Slice(text, 0, 30), Ucs2(u"一二三四五六七八九十一二三四五", 15));
  EXPECT_EQ(Slice(text, 30, 2), Ucs2(u"?", 1));
}

TEST(AdditionalMessageTest, OneAddressEntryOrNothing) {
  // The entry is padded to 35 characters, so even a short address takes 70 bytes.
  EXPECT_EQ(EncodeAdditionalMessage("某市新区1号"), Ucs2(u"某市新区1号", 35));
  EXPECT_TRUE(EncodeAdditionalMessage("").empty());
}

TEST(SampleCardTest, EverySampleIsPlausible) {
  for (const std::string& name : SampleCardNames()) {
    SCOPED_TRACE(name);
    Card card;
    ASSERT_TRUE(SampleCard(name, &card));
    Holder holder;
    KindHolder other;
    if (name == "ic") {
      EXPECT_EQ(card.kind, Card::Kind::kIc);
      EXPECT_FALSE(SampleHolder(name, &holder));
      continue;
    }
    EXPECT_EQ(card.text.size(), 256u);
    if (SampleKindHolder(name, &other)) {
      EXPECT_FALSE(SampleHolder(name, &holder));
      const card_kinds::CardKindFacts& facts = *card_kinds::FactsOf(other.kind);
      EXPECT_EQ(card.text[248], facts.typeCharacter);
      EXPECT_EQ(card.text[249], 0);
      if (other.kind == CardKind::kHkMoTwPermit) {
        const std::string idNumber = other.field("idNumber");
        EXPECT_TRUE(IdNumberCheckCharacterValid(idNumber)) << idNumber;
        EXPECT_EQ(idNumber.substr(0, 6), "810000");
        EXPECT_EQ(idNumber.substr(6, 8), other.field("birthDate"));
        EXPECT_EQ((idNumber[16] - '0') % 2 == 1, other.field("sex") == "1");
        EXPECT_EQ(other.field("travelPermitNumber").size(), 9u);
      } else if (other.kind == CardKind::kForeign2017) {
        const std::string cardNumber = other.field("cardNumber");
        EXPECT_EQ(cardNumber.size(), 15u);
        EXPECT_EQ(cardNumber.substr(0, 3), other.field("nationality"));
        // Longer than the record's name field.
        EXPECT_GT(other.field("englishName").size(), 31u);
      } else {
        EXPECT_FALSE(facts.layoutKnown()) << facts.jsonName;
        EXPECT_TRUE(other.fields.empty());
      }
      continue;
    }
    ASSERT_TRUE(SampleHolder(name, &holder));
    // A sample made to fail a card check is wrong in that alone.
    const std::string fails = SampleFails(name) != nullptr ? SampleFails(name) : "";
    EXPECT_EQ(IdNumberCheckCharacterValid(holder.idNumber), fails != "check-character")
        << holder.idNumber;
    EXPECT_EQ(holder.idNumber.substr(6, 8) == holder.birthDate, fails != "birth-date");
    // The 17th digit is odd for men and even for women.
    EXPECT_EQ(((holder.idNumber[16] - '0') % 2 == 1) == (holder.sex == "1"), fails != "sex");
    EXPECT_EQ(holder.validStart.size(), 8u);
    EXPECT_EQ(card.text.size(), 256u);
    EXPECT_EQ(card.photo.size(), 1024u);
    EXPECT_EQ(card.additional.size(), holder.newestAddress.empty() ? 0u : 70u);
  }
  Holder holder;
  ASSERT_TRUE(SampleHolder("long-term", &holder));
  EXPECT_EQ(holder.validEnd, "长期");
  ASSERT_TRUE(SampleHolder("no-additional", &holder));
  EXPECT_TRUE(holder.newestAddress.empty());
  Card card;
  EXPECT_FALSE(SampleCard("nonesuch", &card));
}

}  // namespace
}  // namespace sdtsim
