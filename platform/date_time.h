#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace shelvex::platform {

// Date-time values as Windows programs keep them: days since 30 December 1899 as a double, the
// fraction being the time of day. Only dates from 1 January 1900 on occur here; negative values are
// not handled specially.
using DateTime = double;

struct CivilDateTime {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

DateTime EncodeDate(int year, int month, int day);
DateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
// Rounds to the nearest millisecond.
CivilDateTime DecodeDateTime(DateTime value);

// The current local date and time.
DateTime NowLocal();
DateTime FromLocalTimePoint(std::chrono::system_clock::time_point when);

// The United States Windows formats, which the Linux build uses for the locale's formats:
// short date "M/d/yyyy", long time "h:mm:ss AM" / "h:mm:ss PM", general date-time = short date, a
// blank and the long time, the time left out when it is exactly midnight.
std::string FormatShortDate(DateTime value);
std::string FormatLongTime(DateTime value);
std::string FormatDateTime(DateTime value);

// Parsers of those texts. ParseDate accepts "M/d/yyyy" (a two-digit year counts from 1950 to 2049)
// and ISO "yyyy-mm-dd"; ParseTime accepts "h:mm[:ss[.zzz]]" in 12-hour form with "AM"/"PM" (any
// case) or in 24-hour form. Surrounding blanks are allowed. Anything else, or an impossible date or
// time, gives nullopt.
std::optional<DateTime> ParseDate(std::string_view text);
std::optional<DateTime> ParseTime(std::string_view text);

}  // namespace shelvex::platform
