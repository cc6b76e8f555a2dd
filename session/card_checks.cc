// The card checks.
#include "session/card_checks.h"

#include "cards/card_kinds.h"
#include "session/regions.h"
#include "session/texts.h"

namespace cardlink {

namespace {

using card_kinds::CardKindFacts;

// Stands in the validity end instead of a date. It is compared byte for byte, so this file's
// encoding has to match that of the fields.
const char kLongTerm[] = "长期";

// The kind of card named `cardType` whose fields are known; null for any other.
const CardKindFacts* CheckedKind(const std::string& cardType) {
  for (const CardKindFacts& facts : card_kinds::kCardKinds) {
    // A kind that is listed but whose layout is not known gives null too, so CheckCard treats it
    // like an unlisted one.
    if (cardType == facts.jsonName) return facts.layoutKnown() ? &facts : nullptr;
  }
  return nullptr;
}

// A missing field reads the same as an empty one, so a missing date later fails as text that is no
// date. If a name occurs twice, the first one counts.
std::string Field(const CardFields& fields, const char* name) {
  for (const auto& field : fields) {
    if (field.first == name) return field.second;
  }
  return std::string();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 17 digits and a check character, a digit or X.
bool HasIdNumberForm(const std::string& number) {
  if (number.size() != 18) return false;
  for (size_t i = 0; i < 17; ++i) {
    if (!IsDigit(number[i])) return false;
  }
  // Only a capital X is taken; a lower-case x makes the number malformed.
  return IsDigit(number[17]) || number[17] == 'X';
}

CardCheck Check(const char* name, Verdict verdict, std::string text) {
  return CardCheck{name, verdict, std::move(text)};
}

// What a card's checks look at.
struct Facts {
  // Not null: CheckCard returns before filling the facts when there is no kind.
  const CardKindFacts* kind;
  bool idNumber;  // its number has the ID number's form by its kind (resident, "J")
  std::string number;
  bool numberWellFormed;  // 17 digits and a check character
  std::string birthText, sexText, startText, endText;
  bool birthIsDate, startIsDate, endIsDate;
  bool longTerm;  // the validity end is 长期
  // Each holds a date only when its flag above is true; otherwise it stays all zeros. A check has
  // to test the flag before it uses the date.
  Date birth, start, end;
  Date today;
};

// A number-based check of a number whose kind gives it the ID number's form but that lacks it.
CardCheck NotAnIdNumber(const char* name, const Facts& facts) {
  // Unknown, not failed: CheckCharacterCheck already fails a malformed number, and the checks
  // built on it should not report the same fault again.
  return Check(name, Verdict::kUnknown, Say(Text::kCheckCharacterForm, {facts.number}));
}

CardCheck CheckCharacterCheck(const Facts& facts) {
  const char* name = "check-character";
  if (!facts.idNumber) return Check(name, Verdict::kUnknown, Say(Text::kCheckCharacterNone));
  if (!facts.numberWellFormed) {
    return Check(name, Verdict::kFailed, Say(Text::kCheckCharacterForm, {facts.number}));
  }
  // Worked out from the first 17 digits and compared with the 18th character. The form check above
  // has to come first, since a shorter number has no index 17.
  const char expected = card_kinds::IdNumberCheckCharacter(facts.number.data(), 17);
  if (expected == facts.number[17]) return Check(name, Verdict::kOk, Say(Text::kCheckCharacterOk));
  return Check(name, Verdict::kFailed,
               Say(Text::kCheckCharacterWrong,
                   {std::string(1, expected), std::string(1, facts.number[17])}));
}

// The place of a permit's number: 810000 Hong Kong, 820000 Macao, 830000 Taiwan.
Text PermitPlace(const std::string& code, bool* known) {
  *known = true;
  if (code == "810000") return Text::kPlaceHongKong;
  if (code == "820000") return Text::kPlaceMacao;
  if (code == "830000") return Text::kPlaceTaiwan;
  *known = false;
  // Only fills the return value; the caller must look at `known` before using it.
  return Text::kPlaceHongKong;
}

// Besides its verdict it fills `place`, but only once the code is recognised. On each earlier
// return `place` is left untouched.
CardCheck RegionCheck(const Facts& facts, NumberPlace* place) {
  const char* name = "region";
  if (!facts.idNumber) return Check(name, Verdict::kUnknown, Say(Text::kRegionNone));
  if (!facts.numberWellFormed) return NotAnIdNumber(name, facts);
  const std::string code = facts.number.substr(0, 6);
  // A permit's code is matched against the three fixed places and never looked up in the region
  // table, so this branch has to return before the lookup.
  if (facts.kind->kind == CardKind::kHkMoTwPermit) {
    bool known = false;
    const Text placeText = PermitPlace(code, &known);
    if (!known) return Check(name, Verdict::kFailed, Say(Text::kRegionPermitWrong, {code}));
    place->code = code;
    place->name = Say(placeText);
    return Check(name, Verdict::kOk, Say(Text::kRegionPermitOk, {place->name}));
  }
  // std::stoi cannot throw here: the form check has made sure that these are six digits.
  const int number = std::stoi(code);
  const regions::Region* own = regions::Find(number);
  if (own == nullptr) return Check(name, Verdict::kUnknown, Say(Text::kRegionNotInTable, {code}));
  const regions::Place levels = regions::PlaceOf(number);
  place->code = code;
  // Pairs each level found with the member it fills. The order builds place->name from the
  // province down to the county, and a level the code does not have is null and skipped.
  for (const auto& level :
       {std::make_pair(levels.province, &place->province),
        std::make_pair(levels.city, &place->city), std::make_pair(levels.county, &place->county)}) {
    if (level.first == nullptr) continue;
    *level.second = level.first->name;
    // A name that is only a grouping is still stored for its level but left out of the joined
    // name.
    if (!regions::OnlyAGrouping(level.first->name)) place->name += level.first->name;
  }
  if (!regions::Retired(*own)) {
    return Check(name, Verdict::kOk, Say(Text::kRegionOk, {place->name}));
  }
  // Dropping the last two digits leaves the year: 198712 / 100 is 1987.
  place->firstYear = own->first / 100;
  place->lastYear = own->last / 100;
  // A retired code still passes; only the text and the two years tell it from a current one.
  return Check(name, Verdict::kOk,
               Say(Text::kRegionRetired, {place->name, std::to_string(place->firstYear),
                                          std::to_string(place->lastYear)}));
}

CardCheck BirthDateCheck(const Facts& facts) {
  const char* name = "birth-date";
  if (!facts.birthIsDate) {
    return Check(name, Verdict::kFailed, Say(Text::kBirthDateNotADate, {facts.birthText}));
  }
  // A birth date of today passes; only a later one counts as in the future.
  if (facts.today < facts.birth) {
    return Check(name, Verdict::kFailed, Say(Text::kBirthDateFuture, {DateText(facts.birth)}));
  }
  // Without a usable number there is nothing to compare with, so the date is judged alone. The
  // text says so, and the verdict is still kOk.
  if (!facts.idNumber || !facts.numberWellFormed) {
    return Check(name, Verdict::kOk, Say(Text::kBirthDateOkAlone));
  }
  // Characters 7 to 14 of the number, right after the six of the region code.
  const std::string inNumber = facts.number.substr(6, 8);
  // Comparing the text is enough, because birthText is known by now to be eight digits naming a
  // real day.
  if (inNumber == facts.birthText) return Check(name, Verdict::kOk, Say(Text::kBirthDateOk));
  Date numberDate;
  // The digits in the number may name no real day, such as 19900431; they are then shown as they
  // stand.
  const std::string numberText = ParseDate(inNumber, &numberDate) ? DateText(numberDate) : inNumber;
  return Check(name, Verdict::kFailed,
               Say(Text::kBirthDateDiffers, {numberText, DateText(facts.birth)}));
}

CardCheck SexCheck(const Facts& facts) {
  const char* name = "sex";
  if (!facts.idNumber) return Check(name, Verdict::kUnknown, Say(Text::kSexNone));
  if (!facts.numberWellFormed) return NotAnIdNumber(name, facts);
  // The sex field as the host shows it (男, 女) or as its code.
  const int onCard = facts.sexText == "男" || facts.sexText == "1"   ? 1
                     : facts.sexText == "女" || facts.sexText == "2" ? 2
                                                                     : 0;
  // An empty or unfamiliar value is no contradiction of the number, so the answer is unknown.
  if (onCard == 0) return Check(name, Verdict::kUnknown, Say(Text::kSexNotStated, {facts.sexText}));
  const char digit = facts.number[16];
  // The 17th digit is odd for a man and even for a woman: 3 gives 1, 8 gives 2, the same codes as
  // onCard.
  const int inNumber = (digit - '0') % 2 == 1 ? 1 : 2;
  if (inNumber == onCard) return Check(name, Verdict::kOk, Say(Text::kSexOk));
  return Check(name, Verdict::kFailed,
               Say(Text::kSexDiffers,
                   {std::string(1, digit), Say(inNumber == 1 ? Text::kSexMan : Text::kSexWoman),
                    facts.sexText}));
}

CardCheck ExpiryCheck(const Facts& facts) {
  const char* name = "expiry";
  // Has to come before the date test, which 长期 would fail.
  if (facts.longTerm) return Check(name, Verdict::kOk, Say(Text::kExpiryLongTerm));
  if (!facts.endIsDate) {
    return Check(name, Verdict::kFailed, Say(Text::kExpiryNotADate, {facts.endText}));
  }
  // On the last day itself `left` is 0 and the card still counts as valid, with a warning. The day
  // after it is -1, reported as expired for 1 day.
  const long left = DayNumber(facts.end) - DayNumber(facts.today);
  if (left < 0) {
    return Check(name, Verdict::kFailed,
                 Say(Text::kExpiryExpired, {DateText(facts.end), std::to_string(-left)}));
  }
  if (left <= kExpiryWarningDays) {
    return Check(name, Verdict::kWarning,
                 Say(Text::kExpirySoon, {DateText(facts.end), std::to_string(left)}));
  }
  return Check(name, Verdict::kOk, Say(Text::kExpiryOk, {DateText(facts.end)}));
}

CardCheck StartCheck(const Facts& facts) {
  const char* name = "validity-start";
  if (!facts.startIsDate) {
    return Check(name, Verdict::kFailed, Say(Text::kStartNotADate, {facts.startText}));
  }
  // An end on the start day fails as well. For 长期 endIsDate is false, so the comparison is
  // skipped.
  if (facts.endIsDate && !(facts.start < facts.end)) {
    return Check(name, Verdict::kFailed,
                 Say(Text::kStartAfterEnd, {DateText(facts.start), DateText(facts.end)}));
  }
  if (facts.today < facts.start) {
    return Check(name, Verdict::kFailed, Say(Text::kStartNotYet, {DateText(facts.start)}));
  }
  return Check(name, Verdict::kOk, Say(Text::kStartOk, {DateText(facts.start)}));
}

// A resident card's term by the holder's age on the day it was issued, in years; 0 for 长期.
int TermForAge(int age) {
  // The limits belong to the longer term: 15 gives 5 years, 16 and 25 give 10, 26 and 45 give 20,
  // and 46 gives 长期.
  if (age < 16) return 5;
  if (age < 26) return 10;
  if (age < 46) return 20;
  return 0;
}

// The card's term in whole years to the day (a start on 29 February ends on 28 February or
// 1 March of a year without it), 0 for 长期, -1 for any other.
int TermOf(const Facts& facts) {
  if (facts.longTerm) return 0;
  for (int years : {5, 10, 20}) {
    // A start on 7 March 2015 with an end on 7 March 2025 gives 10; an end one day later matches
    // none of the terms and gives -1.
    if (facts.end == AddYears(facts.start, years)) return years;
    const bool leapDay = facts.start.month == 2 && facts.start.day == 29;
    // AddYears only yields 28 February for such a start, so 1 March is tried separately: 29
    // February 2020 with 1 March 2025 gives 5.
    if (leapDay && facts.end == Date{facts.start.year + years, 3, 1}) return years;
  }
  return -1;
}

std::string TermText(int term, const Facts& facts) {
  if (term == 0) return Say(Text::kTermLong);
  if (term > 0) return Say(Text::kTermYears, {std::to_string(term)});
  // Reached only for -1. TermOf returns 0 for 长期 and TermCheck has tested both dates, so start and
  // end are real dates here.
  return Say(Text::kTermDates, {DateText(facts.start), DateText(facts.end)});
}

CardCheck TermCheck(const Facts& facts) {
  const char* name = "validity-term";
  // -1 stands both for a date that is missing and for a start before the birth; either way no age
  // can be given and the check answers unknown.
  const int age = facts.birthIsDate && facts.startIsDate ? YearsOld(facts.birth, facts.start) : -1;
  if (age < 0 || !(facts.endIsDate || facts.longTerm)) {
    return Check(name, Verdict::kUnknown, Say(Text::kTermUnknown));
  }
  const int term = TermOf(facts);
  const int expected = TermForAge(age);
  // Both sides write 长期 as 0, so they compare directly. A term of -1 never equals an expected one
  // and ends in the warning. Someone born on 7 March 1990 is 26 on 7 March 2016, so a card
  // starting that day is expected to run 20 years; one starting a day earlier, 10.
  if (term == expected) {
    return Check(name, Verdict::kOk,
                 Say(Text::kTermOk, {TermText(term, facts), std::to_string(age)}));
  }
  return Check(name, Verdict::kWarning,
               Say(Text::kTermDiffers,
                   {TermText(term, facts), std::to_string(age), TermText(expected, facts)}));
}

}  // namespace

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kOk:
      return "ok";
    case Verdict::kWarning:
      return "warning";
    case Verdict::kFailed:
      return "failed";
    case Verdict::kUnknown:
      // Leaves the switch for the return below, which also answers for a value outside the
      // enumeration.
      break;
  }
  return "unknown";
}

CardChecks CheckCard(const std::string& cardType, const CardFields& fields, const Date& today) {
  CardChecks result;
  const CardKindFacts* kind = CheckedKind(cardType);
  // A result without checks means that the card could not be examined at all, which differs from
  // checks that answer unknown.
  if (kind == nullptr || fields.empty()) return result;
  // The braces set the flags to false and the dates to zero, which the fields rely on when a
  // ParseDate below fails.
  Facts facts{};
  facts.kind = kind;
  facts.idNumber = kind->numberForm == card_kinds::NumberForm::kIdNumber;
  // The name of the number's field depends on the kind, so it is looked up in the layout; the
  // other fields have fixed names. Without such a field the number is empty and thus not well
  // formed.
  const card_kinds::LayoutField* numberField =
      card_kinds::FieldFilling(*kind, card_kinds::ReadString::kNumber);
  facts.number = numberField != nullptr ? Field(fields, numberField->name) : std::string();
  facts.numberWellFormed = HasIdNumberForm(facts.number);
  facts.birthText = Field(fields, "birthDate");
  facts.sexText = Field(fields, "sex");
  facts.startText = Field(fields, "validStart");
  facts.endText = Field(fields, "validEnd");
  facts.birthIsDate = ParseDate(facts.birthText, &facts.birth);
  facts.startIsDate = ParseDate(facts.startText, &facts.start);
  facts.endIsDate = ParseDate(facts.endText, &facts.end);
  facts.longTerm = facts.endText == kLongTerm;
  facts.today = today;

  result.checks.push_back(CheckCharacterCheck(facts));
  result.checks.push_back(RegionCheck(facts, &result.place));
  result.checks.push_back(BirthDateCheck(facts));
  result.checks.push_back(SexCheck(facts));
  result.checks.push_back(ExpiryCheck(facts));
  result.checks.push_back(StartCheck(facts));
  // TermForAge holds for resident cards only, so other kinds get no such check, not even an
  // unknown one.
  if (kind->kind == CardKind::kResident) result.checks.push_back(TermCheck(facts));
  // Without a readable birth date the age keeps its default. A birth date after `today` gives -1.
  if (facts.birthIsDate) result.age = YearsOld(facts.birth, today);
  return result;
}

}  // namespace cardlink
