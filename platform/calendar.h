#pragma once

namespace shelvex::platform {

// The proleptic Gregorian calendar as a count of days in which 1 January of year 1 is day 1: the
// count that dBase dates and the data packet's dates use, and from which the date-time values of
// date_time.h are an offset. Exact for every int day count (beyond std::chrono's years).

int DaysFromCivil(int year, int month, int day);
void CivilFromDays(int days, int& year, int& month, int& day);

// True for a date that exists, from 1 January of year 1 to 31 December 9999.
bool IsValidDate(int year, int month, int day);

}  // namespace shelvex::platform
