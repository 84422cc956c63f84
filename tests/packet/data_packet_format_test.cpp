// The text forms of packet values, checked against the C library over whole ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "packet/internal/value_format.h"

namespace shelvex::packet::internal {
namespace {

// FormatFloat returns a pointer just past its last character, so the string spans from text to
// that pointer.
std::string Float(double value, int digits) {
  char text[kMaxFloatChars];
  return std::string(text, FormatFloat(text, value, digits));
}

std::string Printf(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The float form by the C library: the "%g" text of the smallest precision from 1 to 16 that
// strtod reads back as the value, written without an exponent where "%.16g" writes none; "%.16g"
// when no precision reads back. A precision that reads back is followed only by ones that do too,
// so the smallest is found by halving.
std::string ShortestPrintf(double value) {
  char text[64];
  const auto reads_back = [&](int precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    return std::strtod(text, nullptr) == value;
  };
  // If even 15 digits do not read back, the value needs 16 and the fallback is "%.16g". Once 15 is
  // known to read back, it is a valid upper end for the search. NaN takes this path too, because
  // strtod's result never compares equal to NaN.
  if (!reads_back(15)) return Printf("%.16g", value);
  int low = 1;
  int high = 15;
  // Halving keeps the rule that precision high reads back and everything below low does not. For
  // 12.5 the middles are 8 and 4 (both read back), then 2 ("12", fails), then 3 ("12.5"), so the
  // search ends at 3.
  while (low < high) {
    const int middle = (low + high) / 2;
    if (reads_back(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  // The last probe of the search may have printed a different precision, so the winning one is
  // printed again to leave its text in the buffer.
  reads_back(low);
  const char* e = std::strchr(text, 'e');
  if (e == nullptr) return text;
  const int exponent = std::atoi(e + 1);
  // "%g" switches to an exponent once the exponent reaches the precision, while "%.16g" does so
  // only below -4 or from 16 up. Inside that range the digits are rewritten without an exponent.
  // For 2e15, "%.1g" gives "2e+15"; its exponent, 15, is in range, so the result is
  // "2000000000000000".
  if (exponent < -4 || exponent >= 16) return text;
  std::snprintf(text, sizeof text, "%.0f", value);  // a whole number below 10^16
  return text;
}

TEST(PacketValueFormat, FloatsAreTheShortestPrintfTextThatReadsBack) {
  const std::pair<double, const char*> examples[] = {{8.05, "8.05"},
                                                     {99.99, "99.99"},
                                                     {7.0, "7"},
                                                     {12.5, "12.5"},
                                                     {0.1, "0.1"},
                                                     {1e20, "1e+20"},
                                                     {2e15, "2000000000000000"},
                                                     {1.5e-5, "1.5e-05"},
                                                     {0.1 + 0.2, "0.3"},
                                                     {-1234.56, "-1234.56"},
                                                     {5.0270435331921695, "5.027043533192169"}};
  // The last example needs all 16 digits, and "1.5e-05" shows that the two-digit exponent of C's
  // "%g" is kept.
  for (const auto& [value, text] : examples) EXPECT_EQ(Float(value, 16), text) << value;

  // A fixed seed draws the same sample on every run, so a failure can be repeated.
  std::mt19937_64 random(20110315);
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> exponent(-8, 18);
  // Signed zeros, the limits of double, the smallest subnormal, both infinities and NaN all go
  // through ShortestPrintf like any other value.
  std::vector<double> values = {0.0,
                                -0.0,
                                1e15,
                                1e16,
                                9999999999999998.0,
                                1e-4,
                                9.99999999999999e-5,
                                0.1 + 0.2,
                                123456789012345678.0,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  // Around every power of ten that decides between the two forms and the digit count.
  for (int exponent = -7; exponent <= 17; ++exponent) {
    double power = std::pow(10.0, exponent);
    // The loops step 40 representable doubles below each power of ten and then 80 upward. This
    // covers both sides of the boundary where the form or the digit count changes.
    for (int step = 0; step < 40; ++step) power = std::nextafter(power, 0.0);
    for (int step = 0; step < 80; ++step, power = std::nextafter(power, 1e300))
      values.push_back(power);
  }
  std::uniform_int_distribution<std::int64_t> whole(0, std::int64_t{1} << 53);
  for (int i = 0; i < 100000; ++i) {
    // A random 64-bit pattern copied into a double can land on any exponent, including subnormals,
    // infinities and NaNs.
    std::uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);                                                      // every exponent
    values.push_back((unit(random) - 0.5) * std::pow(10.0, exponent(random)));  // everyday sizes
    values.push_back(std::round(unit(random) * 1e6) / 100);                     // prices
    // Shifting by i % 53 spreads whole numbers over every magnitude up to 2^53, below which every
    // integer is exact in a double.
    values.push_back(-static_cast<double>(whole(random) >> (i % 53)));          // whole numbers
    // Dividing by 10^0 up to 10^21 gives decimals with few significant digits across many scales.
    values.push_back(static_cast<double>(whole(random)) /
                     std::pow(10.0, i % 22));  // short decimals
  }
  for (double value : values) {
    ASSERT_EQ(Float(value, 16), ShortestPrintf(value)) << std::hexfloat << value;
    // With a limit of 8 digits, the expected text is plain "%.8g" of the narrowed value, not a
    // shortest form.
    const auto single = static_cast<float>(value);
    ASSERT_EQ(Float(single, 8), Printf("%.8g", single)) << std::hexfloat << single;
  }
}

// Every day from 1 January 1 to 31 December 9999, counted along with a calendar kept by hand.
TEST(PacketValueFormat, DatesMatchTheCalendarForEveryDay) {
  // The Gregorian leap rule is applied all the way back to year 1.
  auto is_leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Day 1 is 1 January of year 1. The count advances once per inner iteration, keeping step with
  // the calendar loops.
  std::int64_t day_count = 1;
  char text[kMaxDateChars];
  for (int y = 1; y <= 9999; ++y) {
    for (int m = 1; m <= 12; ++m) {
      const int days = kDays[m - 1] + (m == 2 && is_leap(y) ? 1 : 0);
      for (int d = 1; d <= days; ++d, ++day_count) {
        // The expected YYYYMMDD text is built digit by digit, so it does not depend on the
        // formatting under test.
        const char expected[] = {
            static_cast<char>('0' + y / 1000),    static_cast<char>('0' + y / 100 % 10),
            static_cast<char>('0' + y / 10 % 10), static_cast<char>('0' + y % 10),
            static_cast<char>('0' + m / 10),      static_cast<char>('0' + m % 10),
            static_cast<char>('0' + d / 10),      static_cast<char>('0' + d % 10)};
        char* end = FormatDate(text, day_count);
        // FAIL returns from the test at the first wrong day, so a broken range reports one day
        // instead of millions.
        if (end - text != 8 || std::memcmp(text, expected, 8) != 0) {
          FAIL() << "day " << day_count << " gave " << std::string(text, end);
        }
      }
    }
  }
  // 9,999 years of 365 days make 3,649,635 days. Adding 2,499 years divisible by 4, minus 99
  // divisible by 100, plus 24 divisible by 400, gives 2,424 leap days and 3,652,059 in all.
  EXPECT_EQ(day_count - 1, 3652059);
}

TEST(PacketValueFormat, TimesOfTheWholeDay) {
  char text[kMaxDateChars];
  char expected[32];
  // A step of 997 ms, a prime, makes the seconds and milliseconds fields take many different
  // values across the day.
  for (std::int64_t ms = 0; ms < kMillisecondsPerDay; ms += 997) {
    char* end = FormatTime(text, ms);
    // The last field holds seconds and milliseconds together as five digits, so 3,250 ms past the
    // minute gives "03250".
    std::snprintf(expected, sizeof expected, "%02d:%02d:%05d", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms % 60000));
    ASSERT_EQ(std::string(text, end), expected);
  }
}

TEST(PacketValueFormat, IntegersOfEveryLength) {
  char text[kMaxIntegerChars];
  for (std::int64_t value :
       {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1000000},
        std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
    EXPECT_EQ(std::string(text, FormatInteger(text, value)), std::to_string(value));
  }
}

}  // namespace
}  // namespace shelvex::packet::internal
