// The card checks: a table of cards, each row a check's verdict and what its text says; the
// holder's age; the region table and the calendar beneath them.
#include "session/card_checks.h"

#include <cstdlib>

#include "gtest/gtest.h"
#include "session/regions.h"
#include "session/texts.h"

namespace cardlink {
namespace {

// Runs CheckCard and the region and calendar functions over tables of cases, each row a small
// change from one default card. With builds the changed Card, FieldsOf turns it into the name and
// value pairs that CheckCard takes, and Find picks one check out of the result by name. The fixed
// day below keeps texts such as "33 days ago" independent of the clock. CheckCard's texts come
// from a language file that must be loaded first, which the fixture does; the region and calendar
// tests read no such texts and stand outside it.
const Date kToday{2027, 1, 3};

// A card as a read gives it: the resident card of the simulator's default holder, unless a
// row says otherwise.
struct Card {
  std::string type = "resident";
  // The parts must fit each other and the fields below: region 110105, birth date 19900307, then
  // 123, whose 3 (digit 17) is odd for a man, and the check character. The weighted sum of the
  // first 17 digits is 190; 190 mod 11 is 3, for which MOD 11-2 gives 9. A row that changes a
  // digit needs a new last character if its check character is to stay right.
  std::string number = "110105199003071239";
  std::string sex = "男";
  std::string birth = "19900307";
  // The holder is 26 on this day, the youngest age for a twenty-year term, so the end below
  // matches. One year earlier the same term earns a warning.
  std::string start = "20160601";
  std::string end = "20360601";
};

// Gives the fields under the names a read uses. The foreign card differs in two of them, the name
// and the number; the other four are shared. The holder's name is the same for each kind, as no
// row tests it.
CardFields FieldsOf(const Card& card) {
  const bool foreign = card.type == "foreign-2017";
  return {{foreign ? "englishName" : "name", "陈思远"},
          {"sex", card.sex},
          {foreign ? "cardNumber" : "idNumber", card.number},
          {"birthDate", card.birth},
          {"validStart", card.start},
          {"validEnd", card.end}};
}

// Takes a plain function pointer, so the lambdas in the tables can capture nothing. Each starts
// from a fresh default card, and a row states only what differs from it.
Card With(void (*change)(Card*)) {
  Card card;
  change(&card);
  return card;
}

class CardChecksTest : public ::testing::Test {
 protected:
  // Loaded before each test rather than once, because the loaded texts are shared by the whole run
  // and one test below switches them to English.
  void SetUp() override { LoadTexts(CARDLINK_LANG_DIR "/zh_CN.ini", ""); }
};

// The result points into `checks`, so the caller must keep that object in a variable for as long
// as it uses the check. Null means the card has no check of that name, which one test below
// expects of a permit.
const CardCheck* Find(const CardChecks& checks, const std::string& name) {
  for (const CardCheck& check : checks.checks) {
    // Compares the characters, since `name` is a std::string; two C strings compared with == would
    // compare addresses.
    if (name == check.name) return &check;
  }
  return nullptr;
}

// A row looks at the one check it names. Its card may fail others, so a verdict here says nothing
// of the rest of the card; the next test covers a card whose checks are all ok.
TEST_F(CardChecksTest, EachCheckGivesEachOfItsVerdicts) {
  struct Case {
    const char* what;
    Card card;
    const char* check;
    Verdict verdict;
    // Matched anywhere in the text, so a row can give just the words that set its case apart, or
    // the full sentence where the wording matters.
    const char* text;  // a part of the check's text
    // Rows that leave this out are judged on kToday; a row may name another day as its last value.
    Date today = kToday;
  } const cases[] = {
      // The check character.
      {"right", Card(), "check-character", Verdict::kOk, "校验码正确。"},
      {"wrong", With([](Card* c) { c->number = "110105199003071238"; }), "check-character",
       Verdict::kFailed, "按号码前17位应为9，证件上为8。"},
      {"lower-case x", With([](Card* c) { c->number = "11010519900307123x"; }), "check-character",
       Verdict::kFailed, "不是17位数字加1位校验码：“11010519900307123x”"},
      {"too short", With([](Card* c) { c->number = "11010519900307123"; }), "check-character",
       Verdict::kFailed, "不是17位数字"},
      {"a permit's", With([](Card* c) {
         // The comma operator keeps the changes in one statement. Digit 17 is 2, even, hence the
         // woman; the weighted sum is 235, 235 mod 11 is 4, and that gives the final 8.
         c->type = "hkmo-tw-permit", c->number = "810000198802290028", c->sex = "女",
         c->birth = "19880229";
       }),
       "check-character", Verdict::kOk, "校验码正确。"},
      {"an I card has none",
       With([](Card* c) { c->type = "foreign-2017", c->number = "GBR110079061002"; }),
       "check-character", Verdict::kUnknown, "没有校验码，未核对"},
      // The region.
      {"a county in use", Card(), "region", Verdict::kOk, "号码所属地区：北京市朝阳区。"},
      {"a city without counties",
       With([](Card* c) { c->number = "440300198802290025", c->birth = "19880229"; }), "region",
       Verdict::kOk, "号码所属地区：广东省深圳市。"},
      {"a retired code",
       With([](Card* c) { c->number = "110103198001011235", c->birth = "19800101"; }), "region",
       Verdict::kOk, "北京市崇文区（该代码于1980年至2009年使用）"},
      {"a code no revision lists", With([](Card* c) { c->number = "119900199003071239"; }),
       "region", Verdict::kUnknown, "地区代码119900不在2019年4月以前公布的代码中"},
      {"Hong Kong", With([](Card* c) {
         // The sex stays 男 although digit 17 is even. That would fail the sex check, but this row
         // asks for the region alone.
         c->type = "hkmo-tw-permit", c->number = "810000198802290028", c->birth = "19880229";
       }),
       "region", Verdict::kOk, "港澳台居民居住证所属地区：香港。"},
      {"Macao", With([](Card* c) {
         c->type = "hkmo-tw-permit", c->number = "820000199001010010", c->birth = "19900101";
       }),
       "region", Verdict::kOk, "澳门"},
      {"Taiwan", With([](Card* c) {
         c->type = "hkmo-tw-permit", c->number = "830000199001010012", c->birth = "19900101";
       }),
       "region", Verdict::kOk, "台湾"},
      {"a permit with a mainland code", With([](Card* c) {
         // The same number is ok for a resident card, where 440300 is Shenzhen. On a permit only
         // 810000, 820000 and 830000 are right, so a code that exists still fails.
         c->type = "hkmo-tw-permit", c->number = "440300198802290025", c->birth = "19880229";
       }),
       "region", Verdict::kFailed, "号码前六位440300不是港澳台居民居住证的代码"},
      {"an I card", With([](Card* c) { c->type = "foreign-2017", c->number = "GBR110079061002"; }),
       "region", Verdict::kUnknown, "不含地区代码"},
      {"no number of the form", With([](Card* c) { c->number = "1101051990"; }), "region",
       Verdict::kUnknown, "不是17位数字"},
      // The birth date.
      {"agrees", Card(), "birth-date", Verdict::kOk, "出生日期有效，与号码一致。"},
      {"29 February of a leap year",
       With([](Card* c) { c->number = "110105200002290021", c->birth = "20000229"; }), "birth-date",
       Verdict::kOk, "与号码一致"},
      {"29 February of another year",
       With([](Card* c) { c->number = "110105198902291230", c->birth = "19890229"; }), "birth-date",
       Verdict::kFailed, "出生日期不是有效日期：“19890229”。"},
      {"disagrees", With([](Card* c) { c->birth = "19900308"; }), "birth-date", Verdict::kFailed,
       "号码中的出生日期（1990年3月7日）与证件上的出生日期（1990年3月8日）不一致。"},
      {"after today", With([](Card* c) { c->birth = "20270104"; }), "birth-date", Verdict::kFailed,
       "出生日期2027年1月4日晚于今天。"},
      {"today", With([](Card* c) { c->birth = "20270103"; }), "birth-date", Verdict::kFailed,
       "不一致"},
      {"an I card's, alone", With([](Card* c) {
         // This number has no birth date at digits 7-14, so the field is judged by itself and the
         // text makes no mention of agreement.
         c->type = "foreign-2017", c->number = "GBR110079061002", c->birth = "19790611";
       }),
       "birth-date", Verdict::kOk, "出生日期有效。"},
      // The sex.
      {"a man", Card(), "sex", Verdict::kOk, "性别与号码一致。"},
      {"a woman", With([](Card* c) {
         // Digit 17 is 2, even, which agrees with 女.
         c->number = "110105200002290021", c->birth = "20000229", c->sex = "女";
       }),
       "sex", Verdict::kOk, "性别与号码一致。"},
      {"as a code", With([](Card* c) { c->sex = "1"; }), "sex", Verdict::kOk, "一致"},
      {"disagrees", With([](Card* c) { c->sex = "女"; }), "sex", Verdict::kFailed,
       "号码第17位为3，表示男，而证件上的性别为女。"},
      {"not stated", With([](Card* c) { c->sex = "未说明"; }), "sex", Verdict::kUnknown,
       "证件上的性别为“未说明”，无法与号码核对。"},
      {"an I card", With([](Card* c) { c->type = "foreign-2017", c->number = "GBR110079061002"; }),
       "sex", Verdict::kUnknown, "不表示性别"},
      // The expiry.
      {"valid", Card(), "expiry", Verdict::kOk, "有效期至2036年6月1日。"},
      {"长期", With([](Card* c) {
         // The end is a word and not a date, so the expiry check must accept it before it tries to
         // parse a day.
         c->number = "110102195209180310", c->birth = "19520918", c->start = "20100105",
         c->end = "长期";
       }),
       "expiry", Verdict::kOk, "有效期为长期。"},
      {"expired", With([](Card* c) { c->start = "20061201", c->end = "20261201"; }), "expiry",
       Verdict::kFailed, "证件已过期：有效期至2026年12月1日，已过期33天。"},
      {"expired yesterday", With([](Card* c) { c->end = "20270102"; }), "expiry", Verdict::kFailed,
       "已过期1天"},
      {"its last day", With([](Card* c) { c->end = "20270103"; }), "expiry", Verdict::kWarning,
       "证件即将过期：有效期至2027年1月3日，还剩0天。"},
      {"in 30 days", With([](Card* c) { c->end = "20270202"; }), "expiry", Verdict::kWarning,
       "还剩30天"},
      {"in 31 days", With([](Card* c) { c->end = "20270203"; }), "expiry", Verdict::kOk,
       "有效期至2027年2月3日。"},
      {"no date", With([](Card* c) { c->end = "20270231"; }), "expiry", Verdict::kFailed,
       "有效期截止日期不是有效日期：“20270231”。"},
      {"a permit's expired", With([](Card* c) {
         c->type = "hkmo-tw-permit", c->number = "810000198802290028", c->sex = "女",
         c->birth = "19880229", c->start = "20180301", c->end = "20230301";
       }),
       "expiry", Verdict::kFailed, "证件已过期"},
      {"an I card's expired", With([](Card* c) {
         // From 31 December 2026 to 3 January 2027 is 3 days: the last valid day itself is not
         // counted as expired.
         c->type = "foreign-2017", c->number = "GBR110079061002", c->end = "20261231";
       }),
       "expiry", Verdict::kFailed, "已过期3天"},
      // The validity start.
      {"valid from", Card(), "validity-start", Verdict::kOk, "有效期自2016年6月1日起。"},
      {"no date", With([](Card* c) { c->start = "2016061"; }), "validity-start", Verdict::kFailed,
       "有效期起始日期不是有效日期：“2016061”。"},
      {"after the end", With([](Card* c) { c->start = "20360601", c->end = "20160601"; }),
       "validity-start", Verdict::kFailed,
       "有效期起始日期（2036年6月1日）不早于截止日期（2016年6月1日）。"},
      {"the end's day", With([](Card* c) { c->start = "20360601"; }), "validity-start",
       Verdict::kFailed, "不早于"},
      {"not valid yet", With([](Card* c) { c->start = "20270104", c->end = "20470104"; }),
       "validity-start", Verdict::kFailed, "证件尚未生效：有效期自2027年1月4日起。"},
      // The term by the holder's age at issue.
      {"20 years at 26", Card(), "validity-term", Verdict::kOk,
       "有效期为20年，与签发时持证人的年龄（26岁）相符。"},
      {"20 years at 25", With([](Card* c) { c->start = "20150601", c->end = "20350601"; }),
       "validity-term", Verdict::kWarning,
       "有效期为20年，与签发时持证人的年龄（25岁）不符，应为10年。"},
      {"5 years under 16", With([](Card* c) {
         // The holder is 8 on the start day. The card ran out before kToday, yet the term is still
         // ok: it compares start and end and leaves today to the expiry check.
         c->number = "110105201201011237", c->birth = "20120101", c->start = "20200101",
         c->end = "20250101";
       }),
       "validity-term", Verdict::kOk, "有效期为5年"},
      {"10 years at 16, from 29 February", With([](Card* c) {
         // The start day is the 16th birthday, the first day of the ten-year band. 2026 has no 29
         // February, so ten years on is 28 February, as AddYears gives it.
         c->number = "110105200002290021", c->birth = "20000229", c->sex = "女",
         c->start = "20160229", c->end = "20260228";
       }),
       "validity-term", Verdict::kOk, "有效期为10年，与签发时持证人的年龄（16岁）相符。"},
      {"from 29 February to 1 March", With([](Card* c) {
         // The same card ending one day later is ok too: for a start on 29 February both 28
         // February and 1 March count as whole years.
         c->number = "110105200002290021", c->birth = "20000229", c->sex = "女",
         c->start = "20160229", c->end = "20260301";
       }),
       "validity-term", Verdict::kOk, "有效期为10年"},
      {"长期 at 57", With([](Card* c) {
         // 2010 less 1952 is 58, but the birthday in September has not come by 5 January, so the
         // age at issue is 57.
         c->number = "110102195209180310", c->birth = "19520918", c->start = "20100105",
         c->end = "长期";
       }),
       "validity-term", Verdict::kOk, "有效期为长期，与签发时持证人的年龄（57岁）相符。"},
      {"长期 on the 46th birthday", With([](Card* c) {
         // Born 15 May 1960, the holder turns 46 on the start day itself, and the birthday already
         // counts as the new age.
         c->number = "110105196005151239", c->birth = "19600515", c->start = "20060515",
         c->end = "长期";
       }),
       "validity-term", Verdict::kOk, "（46岁）相符"},
      {"长期 the day before", With([](Card* c) {
         // One day earlier the holder is still 45, the last age of the twenty-year band, so 长期 is
         // a warning that names 20 years.
         c->number = "110105196005151239", c->birth = "19600515", c->start = "20060514",
         c->end = "长期";
       }),
       "validity-term", Verdict::kWarning,
       "有效期为长期，与签发时持证人的年龄（45岁）不符，应为20年。"},
      {"a term of no whole years", With([](Card* c) { c->end = "20360602"; }), "validity-term",
       Verdict::kWarning, "有效期为2016年6月1日至2036年6月2日，"},
      {"a birth date that is no date", With([](Card* c) { c->birth = "19900230"; }),
       "validity-term", Verdict::kUnknown, "未核对有效期限"},
      {"born after the start", With([](Card* c) { c->start = "19890101"; }), "validity-term",
       Verdict::kUnknown, "未核对有效期限"},
  };
  for (const Case& c : cases) {
    // The rows share the assertions below, so a failure's line number cannot tell which row it
    // was; the trace adds the check and the row's label.
    SCOPED_TRACE(std::string(c.check) + ": " + c.what);
    const CardChecks checks = CheckCard(c.card.type, FieldsOf(c.card), c.today);
    const CardCheck* check = Find(checks, c.check);
    // Ends the whole test and not just this row, because the lines after it dereference the
    // pointer.
    ASSERT_NE(check, nullptr);
    // Names are compared in place of enum values so that a failure prints words such as "ok" and
    // "failed", with the check's text after them.
    EXPECT_STREQ(VerdictName(check->verdict), VerdictName(c.verdict)) << check->text;
    EXPECT_NE(check->text.find(c.text), std::string::npos) << check->text;
  }
}

TEST_F(CardChecksTest, EveryCardOfAKnownLayoutHasItsChecksInOrderAndOthersNone) {
  const CardChecks resident = CheckCard("resident", FieldsOf(Card()), kToday);
  std::vector<std::string> names;
  for (const CardCheck& check : resident.checks) {
    names.push_back(check.name);
    EXPECT_EQ(check.verdict, Verdict::kOk) << check.name << ": " << check.text;
  }
  // Compares the whole list, so a check that is added, dropped or moved fails here, not only one
  // that is missing.
  EXPECT_EQ(names, (std::vector<std::string>{"check-character", "region", "birth-date", "sex",
                                             "expiry", "validity-start", "validity-term"}));
  // The term follows the resident card's law alone.
  Card permit = With([](Card* c) {
    // The holder is 35 on the start day, so by the resident card's rule these five years would be
    // a warning. The permit must have no term check at all.
    c->type = "hkmo-tw-permit", c->number = "810000198802290028", c->sex = "女",
    c->birth = "19880229", c->start = "20230301", c->end = "20280301";
  });
  const CardChecks permitChecks = CheckCard(permit.type, FieldsOf(permit), kToday);
  // The resident card's seven less validity-term.
  EXPECT_EQ(permitChecks.checks.size(), 6u);
  EXPECT_EQ(Find(permitChecks, "validity-term"), nullptr);
  for (const CardCheck& check : permitChecks.checks)
    EXPECT_EQ(check.verdict, Verdict::kOk) << check.text;
  // No layout, another card type, or no card read: nothing to check.
  EXPECT_TRUE(CheckCard("foreign-2023", FieldsOf(Card()), kToday).checks.empty());
  // These cards carry the full set of fields, so the empty result comes from the kind alone.
  EXPECT_TRUE(CheckCard("Q", FieldsOf(Card()), kToday).checks.empty());
  EXPECT_TRUE(CheckCard("", FieldsOf(Card()), kToday).checks.empty());
  // The opposite case: the kind is known but there are no fields, as after a read without a card.
  EXPECT_TRUE(CheckCard("resident", CardFields(), kToday).checks.empty());
}

TEST_F(CardChecksTest, TheAgeAndThePlaceComeWithTheChecks) {
  struct Case {
    Date today;
    std::string birth;
    // The age goes up on the birthday: born 7 March 1990, 36 on 6 March 2027 and 37 on the 7th.
    // For a birth on 29 February in a year without that day it goes up on 1 March: 26 on 28
    // February 2027, 27 the day after. 30 February is no date and gives -1.
    int age;
  } const cases[] = {
      {{2027, 3, 6}, "19900307", 36},  {{2027, 3, 7}, "19900307", 37},
      {{2027, 2, 28}, "20000229", 26}, {{2027, 3, 1}, "20000229", 27},
      {{2027, 1, 3}, "19900230", -1},
  };
  for (const Case& c : cases) {
    Card card;
    // The number keeps its own birth date, so in the later rows the two disagree; the expected age
    // follows the field.
    card.birth = c.birth;
    EXPECT_EQ(CheckCard("resident", FieldsOf(card), c.today).age, c.age) << c.birth;
  }
  // The place is copied out of the temporary result, so it outlives it.
  const NumberPlace place = CheckCard("resident", FieldsOf(Card()), kToday).place;
  EXPECT_EQ(place.code, "110105");
  EXPECT_EQ(place.province, "北京市");
  EXPECT_EQ(place.city, "市辖区");  // the table's name, left out of the place's name
  EXPECT_EQ(place.county, "朝阳区");
  EXPECT_EQ(place.name, "北京市朝阳区");
  // The number alone is changed and no longer fits the birth-date field. The place is still found,
  // since it depends on the number's first six digits.
  const NumberPlace retired =
      CheckCard("resident", FieldsOf(With([](Card* c) { c->number = "110103198001011235"; })),
                kToday)
          .place;
  // The region table holds year and month, 198012 and 200912 for this code; the place gives just
  // the years.
  EXPECT_EQ(retired.firstYear, 1980);
  EXPECT_EQ(retired.lastYear, 2009);
}

TEST_F(CardChecksTest, TextsAreInTheRunsLanguage) {
  LoadTexts(CARDLINK_LANG_DIR "/en.ini", "");
  Card card;
  // A term of twenty years that ended 33 days before kToday: 31 days from 1 December to 1 January
  // and 2 more.
  card.start = "20061201";
  card.end = "20261201";
  const CardChecks checks = CheckCard("resident", FieldsOf(card), kToday);
  const CardCheck* expiry = Find(checks, "expiry");
  ASSERT_NE(expiry, nullptr);
  EXPECT_EQ(expiry->text, "The card has expired: valid until 1 December 2026, 33 days ago.");
  EXPECT_EQ(DateText(Date{1990, 3, 7}), "7 March 1990");
  // A second load replaces the first, so the same date changes its wording within one run.
  LoadTexts(CARDLINK_LANG_DIR "/zh_CN.ini", "");
  EXPECT_EQ(DateText(Date{1990, 3, 7}), "1990年3月7日");
}

TEST(RegionsTest, TheTableHoldsEveryPublishedCode) {
  // An exact count, so a row lost from or added to the table shows here. A new revision of the
  // table has to change this number and the next one together, as well as the rows that end in
  // 201904.
  EXPECT_EQ(regions::Count(), 7042u);
  EXPECT_EQ(regions::LatestRevision(), 201904);
  struct Case {
    int code;
    const char* name;  // null: not in the table
    // Year and month of the first and last revision that list the code, as YYYYMM. A last value
    // equal to LatestRevision() means the code is still in use; 崇文区 with 200912 is retired.
    int first, last;
  } const cases[] = {
      {110000, "北京市", 198012, 201904},
      {110103, "崇文区", 198012, 200912},
      {110105, "朝阳区", 198012, 201904},
      {810000, "香港特别行政区", 200212, 201904},
      {100000, nullptr, 0, 0},
      {119900, nullptr, 0, 0},
      {999999, nullptr, 0, 0},
      {0, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    const regions::Region* region = regions::Find(c.code);
    if (c.name == nullptr) {
      EXPECT_EQ(region, nullptr) << c.code;
      // There is no region to look into, and the checks below would dereference null.
      continue;
    }
    ASSERT_NE(region, nullptr) << c.code;
    EXPECT_STREQ(region->name, c.name);
    EXPECT_EQ(region->first, c.first);
    EXPECT_EQ(region->last, c.last);
  }
  const regions::Place place = regions::PlaceOf(440305);
  ASSERT_NE(place.province, nullptr);
  ASSERT_NE(place.city, nullptr);
  EXPECT_STREQ(place.province->name, "广东省");
  EXPECT_STREQ(place.city->name, "深圳市");
  // The code stops at the city level, so the county is null and a caller must test for that before
  // it reads the name.
  EXPECT_EQ(regions::PlaceOf(440300).county, nullptr);
}

TEST(CalendarTest, DatesAsCardsWriteThem) {
  struct Case {
    const char* text;
    // True only for exactly eight digits that form a real day. 2000 has a 29 February because it
    // divides by 400; 1900 divides by 100 but not by 400 and has none. Month 13, day 00 and year
    // 0000 fail, as do seven or nine digits and 长期.
    bool date;
  } const cases[] = {
      {"19900307", true},  {"20000229", true},   {"19000229", false}, {"19890229", false},
      {"19900431", false}, {"19901301", false},  {"19900300", false}, {"00000101", false},
      {"1990037", false},  {"199003071", false}, {"1990-3-7", false}, {"长期", false},
      {"", false},
  };
  for (const Case& c : cases) {
    Date date;
    EXPECT_EQ(ParseDate(c.text, &date), c.date) << c.text;
  }
  EXPECT_EQ(DayNumber({1970, 1, 1}), 0);
  // Two days and not one, because 29 February 2000 lies between them.
  EXPECT_EQ(DayNumber({2000, 3, 1}) - DayNumber({2000, 2, 28}), 2);
  EXPECT_EQ(DayNumber({2027, 1, 3}) - DayNumber({2026, 12, 1}), 33);
  // A day the target year lacks is moved back to the 28th; the next line keeps the 29th because
  // 2020 is a leap year.
  EXPECT_EQ(AddYears({2016, 2, 29}, 10), (Date{2026, 2, 28}));
  EXPECT_EQ(AddYears({2016, 2, 29}, 4), (Date{2020, 2, 29}));
}

// CARDLINK_TODAY set to `value`, or unset for null.
void SetToday(const char* value) {
#if defined(_WIN32)
  // On Windows an empty value removes the variable, so this one call covers both cases.
  _putenv_s("CARDLINK_TODAY", value != nullptr ? value : "");
#else
  if (value != nullptr) {
    // The 1 asks setenv to overwrite; with 0 a second call would leave the earlier value in place.
    setenv("CARDLINK_TODAY", value, 1);
  } else {
    unsetenv("CARDLINK_TODAY");
  }
#endif
}

TEST(CalendarTest, TodayIsTheClocksUnlessTheEnvironmentSetsIt) {
  SetToday("20300229");  // no date: the clock's
  const Date clock = Today();
  // Only a lower bound can be asserted, since the clock's day differs from run to run.
  EXPECT_GE(clock.year, 2024);
  SetToday("20280229");
  EXPECT_EQ(Today(), (Date{2028, 2, 29}));
  // Unsetting must bring the clock back, which shows that the day set before is not remembered; it
  // also leaves the variable unset for tests that run later.
  SetToday(nullptr);
  EXPECT_EQ(Today(), clock);
}

}  // namespace
}  // namespace cardlink
