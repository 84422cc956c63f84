#include "packet/internal/value_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/calendar.h"
#include "platform/error.h"

namespace shelvex::packet::internal {

namespace {

// Writes `value` with at least `width` digits, zero-padded.
char* FormatPadded(char* out, std::int64_t value, int width) {
  char digits[kMaxIntegerChars];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (auto length = end - digits; length < width; ++length) *out++ = '0';
  for (const char* p = digits; p < end; ++p) *out++ = *p;
  return out;
}

// Two digits for the common case; wider values (an hour count of 100, say) are written in full.
char* FormatTwoDigits(char* out, std::int64_t value) {
  if (value >= 0 && value < 100) {
    *out++ = static_cast<char>('0' + value / 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
  }
  return FormatPadded(out, value, 2);
}

__extension__ typedef unsigned __int128 Uint128;  // g++ and clang on 64-bit targets

constexpr std::uint64_t kTenTo15 = 1'000'000'000'000'000;
constexpr std::uint64_t kTenTo16 = 10 * kTenTo15;

constexpr std::array<Uint128, 22> kPowersOfTen = [] {
  std::array<Uint128, 22> powers{};
  Uint128 power = 1;
  for (auto& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();

// m × 2^k × 10^(15 - e), rounded half to even, exactly; for 0 <= 15 - e <= 21 and -127 < k < 64.
std::uint64_t ScaledDigits(std::uint64_t m, int k, int e) {
  const Uint128 scaled = Uint128{m} * kPowersOfTen[static_cast<std::size_t>(15 - e)];
  if (k >= 0) return static_cast<std::uint64_t>(scaled << k);
  const int shift = -k;
  const Uint128 quotient = scaled >> shift;
  const Uint128 remainder = scaled - (quotient << shift);
  const Uint128 half = Uint128{1} << (shift - 1);
  const bool up = remainder > half || (remainder == half && (quotient & 1) != 0);
  return static_cast<std::uint64_t>(quotient) + (up ? 1 : 0);
}

// Whether the decimal `digits` × 10^`exponent` reads back as `magnitude`. Exact for up to 15
// digits and |exponent| <= 22: both factors are exact doubles, so the one operation rounds the
// decimal's value once, as a correct reader does (Clinger's fast path).
bool ReadsBackAs(std::uint64_t digits, int exponent, double magnitude) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const auto d = static_cast<double>(digits);
  return exponent >= 0 ? d * kPowers[exponent] == magnitude : d / kPowers[-exponent] == magnitude;
}

// The 16 significant digits `digits` (the first of decimal exponent `e`) of `magnitude`, with as
// many trailing digits rounded off as leave a number that still reads back as `magnitude`; the
// digits rounded off become zeros. Prices stored as "8.05" thus lose the "0000000000001" that the
// nearest double carries.
std::uint64_t ShortestDigits(std::uint64_t digits, int e, double magnitude) {
  // A shorter number that reads back lies within half a unit of the double's precision of it, and
  // the 16 digits within half a unit of their last digit: less than two units of the last digit
  // apart in all. So only a run of zeros or nines at the end, give or take one, can be rounded
  // off, and the longest run is found by counting the zeros of the digits plus one.
  const std::uint64_t shifted = digits + 1;
  if (shifted % 10 > 2) return digits;
  int longest = 1;
  for (std::uint64_t rest = shifted / 10; longest < 15 && rest % 10 == 0; rest /= 10) ++longest;
  std::uint64_t unit = 10;
  for (int k = 1; k < longest; ++k) unit *= 10;
  for (int k = longest; k >= 1; --k, unit /= 10) {
    const std::uint64_t kept = shifted / unit;  // the nearest number of 16 - k digits
    if (ReadsBackAs(kept, e - 15 + k, magnitude)) return kept * unit;
  }
  return digits;
}

// Values of one to four decimals from 10^-4 to below 10^11, which is what prices and most numeric
// fields hold: the fewest decimals whose number reads back as the value, found by scaling, which is
// cheaper than working out all 16 digits first. Scaled by 10^d the value lies so close to the whole
// number of such a decimal that rounding finds it, and ReadsBackAs decides exactly. Returns nullptr
// for any other value.
char* FormatFewDecimals(char* out, double value) {
  static constexpr double kScales[] = {1e1, 1e2, 1e3, 1e4};
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-4 && magnitude < 1e11)) return nullptr;
  for (int decimals = 1; decimals <= 4; ++decimals) {
    const double scaled = std::nearbyint(magnitude * kScales[decimals - 1]);
    const auto whole = static_cast<std::uint64_t>(scaled);
    if (!ReadsBackAs(whole, -decimals, magnitude)) continue;
    char digits[24];
    const int length =
        static_cast<int>(std::to_chars(digits, digits + sizeof digits, whole).ptr - digits);
    if (value < 0) *out++ = '-';
    if (length > decimals) {
      std::memcpy(out, digits, static_cast<std::size_t>(length - decimals));
      out += length - decimals;
      *out++ = '.';
    } else {
      *out++ = '0';
      *out++ = '.';
      for (int i = length; i < decimals; ++i) *out++ = '0';
    }
    const int fraction = std::min(length, decimals);
    std::memcpy(out, digits + length - fraction, static_cast<std::size_t>(fraction));
    return out + fraction;
  }
  return nullptr;
}

// Zero and the values that "%.16g" writes without an exponent (1e-4 to below 1e16 in magnitude),
// in the fewest significant digits that read back as the value: the exact binary value rounded to
// 16 significant digits in 128-bit integers, then shortened. Several times faster than the general
// conversion. Returns nullptr for every other value.
char* FormatShortestFast(char* out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased_exponent = static_cast<int>((bits >> 52) & 0x7FF);
  if ((bits << 1) == 0) {
    if (negative) *out++ = '-';
    *out++ = '0';
    return out;
  }
  const double magnitude = negative ? -value : value;
  if (biased_exponent == 0 || biased_exponent == 0x7FF || magnitude < 1e-5 || magnitude >= 1e16) {
    return nullptr;
  }
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int k = biased_exponent - 1075;
  // floor(log10(2^(k + 52))): the decimal exponent or one below it.
  int e = ((k + 52) * 78913) >> 18;
  std::uint64_t digits = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (e < -6 || e > 15) return nullptr;
    digits = ScaledDigits(m, k, e);
    if (digits < kTenTo15) {
      --e;
    } else if (digits > kTenTo16) {
      ++e;
    } else {
      break;
    }
  }
  if (digits < kTenTo15 || digits > kTenTo16 || e < -5 || e > 15) return nullptr;
  if (digits < kTenTo16) digits = ShortestDigits(digits, e, magnitude);
  if (digits == kTenTo16) {  // rounding carried into the next power of ten
    digits = kTenTo15;
    ++e;
  }
  if (e < -4 || e > 15) return nullptr;

  char text[16];
  std::to_chars(text, text + 16, digits);
  int length = 16;
  while (text[length - 1] == '0') --length;
  if (negative) *out++ = '-';
  if (e >= 0) {
    std::memcpy(out, text, static_cast<std::size_t>(e + 1));
    out += e + 1;
    if (length > e + 1) {
      *out++ = '.';
      std::memcpy(out, text + e + 1, static_cast<std::size_t>(length - e - 1));
      out += length - e - 1;
    }
  } else {
    *out++ = '0';
    *out++ = '.';
    for (int i = -1; i > e; --i) *out++ = '0';
    std::memcpy(out, text, static_cast<std::size_t>(length));
    out += length;
  }
  return out;
}

// The same for every other value (exponent forms, subnormals): the general conversion with ever
// more digits, from the fewest that can read back, until one reads back; at most 16.
char* FormatShortestGeneral(char* out, double value) {
  char shortest[kMaxFloatChars];
  const char* end =
      std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific).ptr;
  int digits = 0;
  for (const char* p = shortest; p < end && *p != 'e'; ++p) digits += *p >= '0' && *p <= '9';
  for (int precision = std::max(digits, 1); precision < 16; ++precision) {
    char* text_end =
        std::to_chars(out, out + kMaxFloatChars, value, std::chars_format::general, precision).ptr;
    double read = 0;
    const auto [read_end, error] = std::from_chars(out, text_end, read);
    if (error == std::errc() && read_end == text_end && read == value) return text_end;
  }
  return std::to_chars(out, out + kMaxFloatChars, value, std::chars_format::general, 16).ptr;
}

}  // namespace

char* FormatInteger(char* out, std::int64_t value) {
  return std::to_chars(out, out + kMaxIntegerChars, value).ptr;
}

char* FormatFloat(char* out, double value, int digits) {
  if (digits == 16) {
    // Whole numbers (record ids, counts) are written digit for digit; below 10^15 they need no
    // rounding and no exponent. Zero is left to the other paths, which keep the sign of -0.
    if (value != 0 && std::fabs(value) < 1e15) {
      const auto whole = static_cast<std::int64_t>(value);
      if (static_cast<double>(whole) == value) return FormatInteger(out, whole);
    }
    if (value != 0) {
      if (char* end = FormatFewDecimals(out, value)) return end;
    }
    if (char* end = FormatShortestFast(out, value)) return end;
    return FormatShortestGeneral(out, value);
  }
  // to_chars with a precision in general form is defined as printf's %.*g in the C locale, and is
  // exact.
  return std::to_chars(out, out + kMaxFloatChars, value, std::chars_format::general, digits).ptr;
}

char* FormatDecimal(char* out, const PackedDecimal& value) {
  const int precision = value.precision;
  const int scale = value.scale();
  const int integer_digits = precision - scale;
  char* const start = out;
  if (value.negative()) *out++ = '-';
  bool written = false;
  if (integer_digits < 0) {
    // More places than digits: the missing leading digits of the fraction are zeros.
    *out++ = '0';
    *out++ = '.';
    for (int i = integer_digits; i < 0; ++i) *out++ = '0';
    written = true;
  }
  for (int i = 0; i < precision; ++i) {
    const int digit = value.Digit(i);
    if (digit > 9) {
      throw Error("packed decimal: digit " + std::to_string(i + 1) + " holds the nibble " +
                  std::to_string(digit));
    }
    if (i == integer_digits) {
      if (!written) *out++ = '0';
      *out++ = '.';
      written = true;
    }
    if (digit == 0 && !written) continue;
    *out++ = static_cast<char>('0' + digit);
    written = true;
  }
  if (!written) {
    out = start;
    *out++ = '0';
  }
  return out;
}

char* FormatDate(char* out, std::int64_t day_count) {
  if (day_count == 0) {
    for (int i = 0; i < 8; ++i) *out++ = '0';
    return out;
  }
  // The writer's day counts (an int32, or a date-time below 2^53 ms) fit the calendar's int.
  int year = 0, month = 0, day = 0;
  platform::CivilFromDays(static_cast<int>(day_count), year, month, day);
  out = FormatPadded(out, year, 4);
  out = FormatTwoDigits(out, month);
  return FormatTwoDigits(out, day);
}

char* FormatTime(char* out, std::int64_t milliseconds) {
  out = FormatTwoDigits(out, milliseconds / 3'600'000);
  *out++ = ':';
  out = FormatTwoDigits(out, milliseconds / 60'000 % 60);
  *out++ = ':';
  return FormatPadded(out, milliseconds % 60'000, 5);
}

char* FormatDateTime(char* out, std::int64_t day_count, std::int64_t milliseconds) {
  out = FormatDate(out, day_count);
  if (milliseconds == 0) return out;
  *out++ = 'T';
  return FormatTime(out, milliseconds);
}

char* FormatTimeStamp(char* out, const SqlTimeStamp& value) {
  out = FormatPadded(out, value.year, 4);
  out = FormatTwoDigits(out, value.month);
  out = FormatTwoDigits(out, value.day);
  if (value.hour == 0 && value.minute == 0 && value.second == 0 && value.fraction == 0) return out;
  *out++ = 'T';
  out = FormatTwoDigits(out, value.hour);
  *out++ = ':';
  out = FormatTwoDigits(out, value.minute);
  *out++ = ':';
  return FormatPadded(out, std::int64_t{value.second} * 1000 + value.fraction, 5);
}

char* FormatBase64(char* out, const unsigned char* bytes, std::size_t count) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const unsigned triple =
        (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    *out++ = kAlphabet[triple >> 18];
    *out++ = kAlphabet[(triple >> 12) & 63];
    *out++ = kAlphabet[(triple >> 6) & 63];
    *out++ = kAlphabet[triple & 63];
  }
  if (i < count) {
    const bool two = i + 1 < count;
    const unsigned triple = (unsigned{bytes[i]} << 16) | (two ? unsigned{bytes[i + 1]} << 8 : 0u);
    *out++ = kAlphabet[triple >> 18];
    *out++ = kAlphabet[(triple >> 12) & 63];
    *out++ = two ? kAlphabet[(triple >> 6) & 63] : '=';
    *out++ = '=';
  }
  return out;
}

}  // namespace shelvex::packet::internal
