// Calendar dates and today's date.
#include "session/calendar.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "session/texts.h"

namespace cardlink {

// 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The 0 keeps the index inside the table and makes ParseDate refuse the month, since a day of 1
  // or more is greater than 0.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool ParseDate(const std::string& text, Date* date) {
  if (text.size() != 8) return false;
  int value[8];
  for (int i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value[i] = text[i] - '0';
  }
  // Filled apart from `*date`, which stays as it was when the text is refused.
  Date parsed;
  parsed.year = value[0] * 1000 + value[1] * 100 + value[2] * 10 + value[3];
  parsed.month = value[4] * 10 + value[5];
  parsed.day = value[6] * 10 + value[7];
  if (parsed.year < 1 || parsed.day < 1 || parsed.day > DaysInMonth(parsed.year, parsed.month)) {
    return false;
  }
  *date = parsed;
  return true;
}

// For 1970-01-01, January counts as month 10 of 1969: era 4, yearOfEra 369, dayOfYear 306,
// dayOfEra 135080, and 584388 + 135080 - 719468 = 0.
long DayNumber(const Date& date) {
  // Days from the civil date (the proleptic Gregorian calendar), with March as the year's
  // first month so that the leap day comes last.
  const long year = date.month <= 2 ? date.year - 1 : date.year;
  // Division rounds toward zero, so a negative year is shifted first: -1 gives era -1, not 0.
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yearOfEra = year - era * 400;
  const long month = date.month > 2 ? date.month - 3 : date.month + 9;
  // (153 * month + 2) / 5 is the number of days before the month, counted from March: 31 for April
  // (1), 61 for May (2).
  const long dayOfYear = (153 * month + 2) / 5 + date.day - 1;
  const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

Date AddYears(const Date& date, int years) {
  Date moved = date;
  moved.year += years;
  if (moved.day > DaysInMonth(moved.year, moved.month)) {
    moved.day = DaysInMonth(moved.year, moved.month);
  }
  return moved;
}

int YearsOld(const Date& birth, const Date& on) {
  if (on < birth) return -1;
  int years = on.year - birth.year;
  // The birthday itself counts as reached. Someone born on 29 February 2004 is 17 on 28 February
  // 2022 and 18 on 1 March.
  if (on.month < birth.month || (on.month == birth.month && on.day < birth.day)) --years;
  return years;
}

Date Today() {
  Date today;
  const char* set = std::getenv("CARDLINK_TODAY");
  if (set != nullptr && ParseDate(set, &today)) return today;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // tm_year counts from 1900 and tm_mon from 0.
  today.year = local.tm_year + 1900;
  today.month = local.tm_mon + 1;
  today.day = local.tm_mday;
  return today;
}

std::string DateText(const Date& date) {
  char digits[40];
  // The padding gives SayDate the eight-digit form: 7 March 1990 becomes 19900307.
  std::snprintf(digits, sizeof digits, "%04d%02d%02d", date.year, date.month, date.day);
  return SayDate(digits);
}

}  // namespace cardlink
