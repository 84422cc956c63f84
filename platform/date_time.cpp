/*
 * Converts between DateTime values (a floating count of days from 30 December 1899, whose fraction
 * is the time of day) and calendar fields, the local clock and text. Dates go through the day
 * counts of calendar.h shifted by kDateDelta, and times through milliseconds over a day.
 * DecodeDateTime rounds to whole milliseconds, and each formatter decodes through it. Text is
 * written as month/day/year with a 12-hour clock. The parsers read that form, ISO dates and
 * 24-hour times, and reject text that is not wholly consumed or is not a real date or time.
 */
#include "platform/date_time.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/calendar.h"

namespace shelvex::platform {

namespace {

constexpr long long kMillisecondsPerDay = 86'400'000;
// DaysFromCivil(1899, 12, 30): the day that DateTime counts from.
constexpr int kDateDelta = 693'594;

}  // namespace

DateTime EncodeDate(int year, int month, int day) {
  // 30 December 1899 gives 0, and 1 January 1900 gives 2.
  return static_cast<DateTime>(DaysFromCivil(year, month, day) - kDateDelta);
}

DateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  const long long ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
  // 12:00:00.000 gives 43,200,000 / 86,400,000 = 0.5.
  return static_cast<DateTime>(ms) / static_cast<DateTime>(kMillisecondsPerDay);
}

CivilDateTime DecodeDateTime(DateTime value) {
  // Rounding to the nearest millisecond first lets 23:59:59.9996 carry into the next day instead
  // of truncating to 23:59:59.999.
  const long long total = std::llround(value * static_cast<DateTime>(kMillisecondsPerDay));
  long long days = total / kMillisecondsPerDay;
  long long ms = total % kMillisecondsPerDay;
  // Integer division truncates toward zero; this turns it into a floor, so the time of day is
  // never negative. For example, -0.25 gives a total of -21,600,000, which becomes day -1 at
  // 18:00, that is, 29 December 1899 18:00.
  if (ms < 0) {
    ms += kMillisecondsPerDay;
    --days;
  }
  CivilDateTime result;
  CivilFromDays(static_cast<int>(days + kDateDelta), result.year, result.month, result.day);
  result.hour = static_cast<int>(ms / 3'600'000);
  result.minute = static_cast<int>(ms / 60'000 % 60);
  result.second = static_cast<int>(ms / 1000 % 60);
  result.millisecond = static_cast<int>(ms % 1000);
  return result;
}

DateTime FromLocalTimePoint(std::chrono::system_clock::time_point when) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
  // Splits the count so that times before 1970 keep a non-negative millisecond part: -1 ms becomes
  // second -1 plus 999 ms.
  long long seconds = since_epoch.count() / 1000;
  long long ms = since_epoch.count() % 1000;
  if (ms < 0) {
    ms += 1000;
    --seconds;
  }
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  // The calendar fields come from the local time zone; the millisecond part, which std::tm cannot
  // hold, is added back separately.
  localtime_r(&time, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
}

DateTime NowLocal() { return FromLocalTimePoint(std::chrono::system_clock::now()); }

std::string FormatShortDate(DateTime value) {
  const CivilDateTime civil = DecodeDateTime(value);
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d/%04d", civil.month, civil.day, civil.year);
  return text;
}

std::string FormatLongTime(DateTime value) {
  const CivilDateTime civil = DecodeDateTime(value);
  // Hour 0 shows as 12 AM and hour 13 as 1 PM.
  const int hour12 = civil.hour % 12 == 0 ? 12 : civil.hour % 12;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d:%02d %s", hour12, civil.minute, civil.second,
                civil.hour < 12 ? "AM" : "PM");
  return text;
}

std::string FormatDateTime(DateTime value) {
  const CivilDateTime civil = DecodeDateTime(value);
  // A value with no time part shows only the date, such as 1/2/1900.
  const bool midnight =
      civil.hour == 0 && civil.minute == 0 && civil.second == 0 && civil.millisecond == 0;
  return midnight ? FormatShortDate(value) : FormatShortDate(value) + " " + FormatLongTime(value);
}

namespace {

// A tiny cursor over the text being parsed.
struct Scanner {
  std::string_view text;
  std::size_t at = 0;

  bool AtEnd() const { return at == text.size(); }
  void SkipBlanks() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  }
  // Reads 1..max_digits decimal digits; false when there is none.
  bool Number(int max_digits, int& value, int& digits) {
    value = 0;
    digits = 0;
    while (at < text.size() && digits < max_digits && text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + (text[at] - '0');
      ++at;
      ++digits;
    }
    // Fails when a digit follows the last one read, so "12345" with a maximum of 4 is rejected
    // rather than read as 1234 with a 5 left over.
    return digits > 0 && !(at < text.size() && text[at] >= '0' && text[at] <= '9');
  }
  bool Char(char wanted) {
    if (at < text.size() && text[at] == wanted) {
      ++at;
      return true;
    }
    return false;
  }
  // Matches `word` ignoring ASCII case.
  bool Word(std::string_view word) {
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = text[at + i];
      // Only the text is upper-cased, so `word` must be given in capitals.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != word[i]) return false;
    }
    at += word.size();
    return true;
  }
};

}  // namespace

std::optional<DateTime> ParseDate(std::string_view text) {
  Scanner scan{text};
  scan.SkipBlanks();
  int first = 0, first_digits = 0, second = 0, second_digits = 0, third = 0, third_digits = 0;
  int year = 0, month = 0, day = 0;
  if (!scan.Number(4, first, first_digits)) return std::nullopt;
  // Four digits can only start an ISO year, and one or two start a month; three digits are
  // rejected in the other branch.
  if (first_digits == 4) {
    // ISO yyyy-mm-dd.
    if (!scan.Char('-') || !scan.Number(2, second, second_digits) || !scan.Char('-') ||
        !scan.Number(2, third, third_digits)) {
      return std::nullopt;
    }
    year = first;
    month = second;
    day = third;
  } else {
    if (first_digits > 2 || !scan.Char('/') || !scan.Number(2, second, second_digits) ||
        !scan.Char('/') || !scan.Number(4, third, third_digits) || third_digits == 3) {
      return std::nullopt;
    }
    month = first;
    day = second;
    // Two-digit years pivot at 50: 49 reads as 2049 and 50 as 1950. A one-digit year such as 5
    // reads as 2005.
    year = third_digits <= 2 ? (third < 50 ? 2000 + third : 1900 + third) : third;
  }
  scan.SkipBlanks();
  // Trailing text, or a date that does not exist such as 2/30/2020, fails here.
  if (!scan.AtEnd() || !IsValidDate(year, month, day)) return std::nullopt;
  return EncodeDate(year, month, day);
}

std::optional<DateTime> ParseTime(std::string_view text) {
  Scanner scan{text};
  scan.SkipBlanks();
  int hour = 0, minute = 0, second = 0, millisecond = 0, digits = 0;
  if (!scan.Number(2, hour, digits) || !scan.Char(':') || !scan.Number(2, minute, digits))
    return std::nullopt;
  if (scan.Char(':')) {
    if (!scan.Number(2, second, digits)) return std::nullopt;
    if (scan.Char('.')) {
      if (!scan.Number(3, millisecond, digits)) return std::nullopt;
      // Scales the fraction by its digit count: ".5" is 500 ms and ".05" is 50 ms.
      for (; digits < 3; ++digits) millisecond *= 10;
    }
  }
  scan.SkipBlanks();
  bool twelve_hour = false;
  bool afternoon = false;
  if (scan.Word("AM")) {
    twelve_hour = true;
  } else if (scan.Word("PM")) {
    twelve_hour = afternoon = true;
  }
  scan.SkipBlanks();
  // The AM or PM marker may follow the digits with or without blanks; anything after it fails.
  if (!scan.AtEnd() || minute > 59 || second > 59) return std::nullopt;
  if (twelve_hour) {
    if (hour < 1 || hour > 12) return std::nullopt;
    // 12 AM maps to 0, 12 PM to 12 and 1 PM to 13.
    hour = hour % 12 + (afternoon ? 12 : 0);
  } else if (hour > 23) {
    return std::nullopt;
  }
  return EncodeTime(hour, minute, second, millisecond);
}

}  // namespace shelvex::platform
