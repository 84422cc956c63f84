/*
 * Converts between proleptic Gregorian dates and a day count in which 1 January of year 1 is day
 * 1. Both directions work in whole 400-year eras of 146,097 days, so negative counts need only a
 * floored era. IsValidDate checks that a date exists.
 */
#include "platform/calendar.h"

namespace shelvex::platform {

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Expects month from 1 to 12.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1 March of year 0 (H. Hinnant's days_from_civil and civil_from_days, by whole
// 400-year eras); 1 January of year 1 is day 306 of that count.
constexpr long long kYearOneShift = 306 - 1;

}  // namespace

int DaysFromCivil(int year, int month, int day) {
  const long long y = static_cast<long long>(year) - (month <= 2 ? 1 : 0);
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long year_of_era = y - era * 400;
  // Months are counted from March (March 0, January 10) so that the leap day falls last. (153·m +
  // 2)/5 is the number of days before month m: for January, 1532/5 = 306.
  const long long day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const long long day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // For 1 January of year 1: y = 0, day of year 306, and 306 − 305 gives 1.
  return static_cast<int>(era * 146097 + day_of_era - kYearOneShift);
}

void CivilFromDays(int days, int& year, int& month, int& day) {
  const long long z = static_cast<long long>(days) + kYearOneShift;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long day_of_era = z - era * 146097;
  // Subtracting the leap days at days 1460, 36524 and 146096 of the era makes the division by 365
  // land on the right year.
  const long long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const long long day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long long month_index = (5 * day_of_year + 2) / 153;
  day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

}  // namespace shelvex::platform
