/*
 * Checks and converts the attribute texts of a data packet into integers, booleans, doubles,
 * decimals, dates, times and bytes. Each reader is a standalone function with no shared state.
 * Dates and times are checked field by field using small helpers for digit runs and month lengths.
 * Base64 is decoded by shifting in six bits per digit.
 */
#include "server/catalogue/internal/value_forms.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "server/catalogue/internal/fold_case.h"

namespace shelvex::host::catalogue::internal {

namespace {

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Callers pass only digit runs already checked by AllDigits, of at most five digits, so there is
// no sign or overflow handling.
int Number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool ParseInteger(std::string_view text, std::int64_t& out) {
  // from_chars accepts a leading "-" but not "+", so the "+" is dropped first. The whole text must
  // be used and must fit in 64 bits, so "12x" and a twenty-digit number both fail.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ParseBoolean(std::string_view text, bool& out) {
  if (EqualsIgnoringAsciiCase(text, "TRUE")) {
    out = true;
    return true;
  }
  if (EqualsIgnoringAsciiCase(text, "FALSE")) {
    out = false;
    return true;
  }
  return false;
}

bool ParseFloat(std::string_view text, double& out) {
  if (text.empty() || text.size() > 64) return false;
  // strtod, unlike from_chars, takes "+inf" and "-nan" as "%g" prints them; the copy ends the text.
  const std::string copy(text);
  char* end = nullptr;
  out = std::strtod(copy.c_str(), &end);
  // Success means strtod consumed every byte, so "1.5x" stops at "x" and fails.
  return end == copy.c_str() + copy.size();
}

bool IsDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return AllDigits(text);
  // Both sides of the point must hold digits: "0.50" passes, but ".5" and "5." fail.
  return AllDigits(text.substr(0, point)) && AllDigits(text.substr(point + 1));
}

bool ParseDate(std::string_view text, CivilDate& out) {
  // The year takes four digits or more: a time stamp's 16-bit year may need five.
  if (text.size() < 8 || text.size() > 9 || !AllDigits(text)) return false;
  // The last four digits are month and day, so "20110315" gives year 2011, and a nine-digit text
  // gives a five-digit year.
  const std::size_t year_digits = text.size() - 4;
  out = {Number(text.substr(0, year_digits)), Number(text.substr(year_digits, 2)),
         Number(text.substr(year_digits + 2, 2))};
  // The all-zero date is accepted as it stands, before the range checks that would reject its
  // month 0.
  if (out == CivilDate{}) return true;
  return out.month >= 1 && out.month <= 12 && out.day >= 1 &&
         out.day <= DaysInMonth(out.year, out.month);
}

bool ParseTime(std::string_view text, std::int32_t& milliseconds) {
  if (text.size() != 11 || text[2] != ':' || text[5] != ':') return false;
  const std::string_view hours = text.substr(0, 2), minutes = text.substr(3, 2),
                         seconds = text.substr(6, 5);
  if (!AllDigits(hours) || !AllDigits(minutes) || !AllDigits(seconds)) return false;
  const int h = Number(hours), m = Number(minutes), s = Number(seconds);
  // The third field counts milliseconds within the minute, so "09:05:03250" gives (9*3600 +
  // 5*60)*1000 + 3250 = 32703250.
  if (h > 23 || m > 59 || s > 59'999) return false;
  milliseconds = (h * 3600 + m * 60) * 1000 + s;
  return true;
}

bool ParseDateTime(std::string_view text, CivilDate& date, std::int32_t& milliseconds) {
  // Without a "T" the time is zero; with one, both halves must parse.
  milliseconds = 0;
  const std::size_t t = text.find('T');
  if (t == std::string_view::npos) return ParseDate(text, date);
  return ParseDate(text.substr(0, t), date) && ParseTime(text.substr(t + 1), milliseconds);
}

bool DecodeBase64(std::string_view text, std::string& out) {
  if (text.size() % 4 != 0) return false;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::size_t data_end = text.size() - padding;
  out.reserve(out.size() + text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (std::size_t i = 0; i < data_end; ++i) {
    const int digit = Base64Digit(text[i]);
    if (digit < 0) return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(digit);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      // Once eight or more bits are pending, the top eight become a byte, so "TWFu" gives "Man".
      // Bits left over at the end are dropped.
      out += static_cast<char>((bits >> bit_count) & 0xFF);
    }
  }
  return true;
}

}  // namespace shelvex::host::catalogue::internal
