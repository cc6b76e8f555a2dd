// Calendar dates as cards write them (YYYYMMDD), the arithmetic the card checks need, today's
// date, and a date in words for people.
//
// Today's date is the local calendar day of the system clock. The environment variable
// CARDLINK_TODAY=YYYYMMDD sets it instead (tests and demonstrations: a card's expiry shown as
// it will be on that day); a value that is no date is not taken, and the clock gives the day.
#ifndef CARDLINK_SESSION_CALENDAR_H_
#define CARDLINK_SESSION_CALENDAR_H_

#include <string>

namespace cardlink {

struct Date {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31

  bool operator==(const Date& other) const {
    return year == other.year && month == other.month && day == other.day;
  }
  bool operator<(const Date& other) const {
    if (year != other.year) return year < other.year;
    if (month != other.month) return month < other.month;
    return day < other.day;
  }
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// The date that `text` writes as eight digits YYYYMMDD; false when it has another form or names
// a day that does not exist (20230229, 19900431, 00000000).
bool ParseDate(const std::string& text, Date* date);

// The number of the day, counted from 1970-01-01 (0), for the days between two dates.
long DayNumber(const Date& date);

// `date` moved by `years` whole years; 29 February becomes 28 February in a year without it.
Date AddYears(const Date& date, int years);

// The whole years from `birth` to `on`: a holder's age on that day (-1 when `on` is earlier).
int YearsOld(const Date& birth, const Date& on);

// Today's date: CARDLINK_TODAY when it holds a date, else the local day of the system clock.
Date Today();

// `date` in words in the run's language: 1990年3月7日, 7 March 1990 (SayDate, session/texts.h).
std::string DateText(const Date& date);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_CALENDAR_H_
