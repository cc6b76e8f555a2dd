// The checks of a card that was read: what the card's own facts say of it, without any network
// service. The card's kind, its fields and today's date in, a list of checks out; it makes no
// calls and reads no files (the region table is built in), so it is tested by tables of cases.
//
// Checks, by stable name, and what gives each verdict:
//   check-character  the MOD 11-2 check character of an 18-character number (resident card,
//                    "J"): ok, failed (wrong, or no number of 17 digits and a check
//                    character); unknown for a card whose number has none ("I")
//   region           the region code in the number's first six digits: ok with the province,
//                    city and county names (a code retired since is named too, with the
//                    years it was in use); unknown for a code that no revision up to 2019-04
//                    lists; for "J" the place the permit is for (810000, 820000, 830000), and
//                    failed for any other; unknown for "I"
//   birth-date       the birth-date field is a day that exists, not after today, and the
//                    number's digits 7-14 agree with it: ok or failed
//   sex              digit 17 of the number (odd a man, even a woman) against the sex field:
//                    ok, failed; unknown when the field says neither or the number has no
//                    such digit ("I")
//   expiry           the validity end against today: failed when it is before today, warning
//                    when it comes within 30 days, ok otherwise and for 长期; failed when the
//                    end is no date
//   validity-start   failed when the start is no date, is not before the end, or is after today
//                    (not valid yet); ok otherwise
//   validity-term    (resident card only) the term, end minus start, against the holder's age
//                    on the start day: under 16 five years, 16 to 25 ten, 26 to 45 twenty, 46
//                    and over 长期; ok or warning; unknown when a date is no date
// Verdicts: ok, warning, failed, unknown (could not be judged). A check never refuses a card:
// the read is what the card holds, and the checks are said beside it. Each check's text says
// what it found, in the run's language (session/texts.h); dates in it are in words.
//
// A card whose kind's layout is not known, or a read without a card, has no checks.
#ifndef CARDLINK_SESSION_CARD_CHECKS_H_
#define CARDLINK_SESSION_CARD_CHECKS_H_

#include <string>
#include <utility>
#include <vector>

#include "session/calendar.h"

namespace cardlink {

enum class Verdict { kOk, kWarning, kFailed, kUnknown };
const char* VerdictName(Verdict verdict);  // "ok", "warning", "failed", "unknown"

struct CardCheck {
  const char* name;  // stable: "check-character", "region", ...
  Verdict verdict;
  std::string text;  // what it found, in the run's language
};

// The place the number names, for people: its code and the names of its levels (UTF-8; empty
// for a level the table lacks). For "J" only the place.
struct NumberPlace {
  std::string code;  // the number's first six digits; empty: none was found
  std::string province, city, county;
  std::string name;   // the place in one name ("北京市朝阳区", "香港")
  int firstYear = 0;  // with a retired code: the years it was in use; else 0
  int lastYear = 0;
};

struct CardChecks {
  std::vector<CardCheck> checks;  // in the order above; empty: no card to check
  int age = -1;                   // the holder's age today; -1 when the birth date is no date
  NumberPlace place;
};

// A card's named fields, as a read gives them (ReadOutcome::card): name and UTF-8 text.
using CardFields = std::vector<std::pair<std::string, std::string>>;

// The checks of a card of the kind `cardType` (a read's "cardType": "resident",
// "hkmo-tw-permit", "foreign-2017", ...) with `fields`, on the day `today`.
CardChecks CheckCard(const std::string& cardType, const CardFields& fields, const Date& today);

// Days left before a card expires within which the expiry check warns.
constexpr int kExpiryWarningDays = 30;

}  // namespace cardlink

#endif  // CARDLINK_SESSION_CARD_CHECKS_H_
