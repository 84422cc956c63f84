/*
 * Adds money amounts as scaled 64-bit integers. The scale is the requested number of decimals,
 * kept between two and six, and raised to the most places any decimal or float amount shows, up to
 * six. Each amount is converted to units of that scale, and the total is written back as text with
 * exactly that many places.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "server/catalogue/patron_records.h"

namespace shelvex::host::catalogue {

namespace {

constexpr int kMostDecimals = 6;

std::int64_t PowerOfTen(int exponent) {
  std::int64_t power = 1;
  while (exponent-- > 0) power *= 10;
  return power;
}

// The digits after the point in a value's shortest text.
int DecimalsOf(const Value& value) {
  const std::string text = value.kind == ValueKind::kDecimal ? value.text : DisplayText(value);
  const std::size_t point = text.find('.');
  // Exponent forms such as "1e+20" count as no places, while "12.250" counts three.
  if (point == std::string::npos || text.find_first_of("eE") != std::string::npos) return 0;
  return static_cast<int>(text.size() - point - 1);
}

// A decimal text ("-1234.50", "+3", ".5") in units of 10^-scale, digits past the scale dropped;
// nullopt when it is not such a number.
std::optional<std::int64_t> ScaledDecimal(std::string_view text, int scale) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  auto digits_only = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits_only(whole) || !digits_only(fraction) || whole.size() > 15) return std::nullopt;
  std::int64_t units = 0;
  for (char c : whole) units = units * 10 + (c - '0');
  // Fraction digits beyond the scale are cut, not rounded: "1.239" at scale 2 gives 123, and ".5"
  // at scale 3 gives 500.
  for (int i = 0; i < scale; ++i) {
    units = units * 10 + (static_cast<std::size_t>(i) < fraction.size() ? fraction[i] - '0' : 0);
  }
  return negative ? -units : units;
}

}  // namespace

std::string SumAmounts(const std::vector<Value>& amounts, int decimals) {
  int scale = std::clamp(decimals, 2, kMostDecimals);
  for (const Value& amount : amounts) {
    if (amount.kind == ValueKind::kDecimal || amount.kind == ValueKind::kFloat) {
      scale = std::max(scale, std::min(DecimalsOf(amount), kMostDecimals));
    }
  }
  // With decimals 0, a decimal "-3.5" and an integer 10, the scale is 2 and the unit is 100. The
  // total is -350 + 1000 = 650, written "6.50".
  const std::int64_t unit = PowerOfTen(scale);
  std::int64_t total = 0;
  for (const Value& amount : amounts) {
    switch (amount.kind) {
      case ValueKind::kInteger:
        total += amount.integer * unit;
        break;
      case ValueKind::kDecimal:
        // A decimal text that is not a number adds nothing.
        total += ScaledDecimal(amount.text, scale).value_or(0);
        break;
      case ValueKind::kFloat:
        // Floats are rounded to the nearest unit. Infinities and NaN add nothing, and nulls and
        // texts fall to the default case.
        if (std::isfinite(amount.number)) total += std::llround(amount.number * unit);
        break;
      default:
        break;
    }
  }
  const std::int64_t magnitude = std::llabs(total);
  std::string fraction = std::to_string(magnitude % unit);
  // The fraction is padded with leading zeros to the scale, so a total of -5 at scale 2 gives
  // "-0.05".
  fraction.insert(0, static_cast<std::size_t>(scale) - fraction.size(), '0');
  return (total < 0 ? "-" : "") + std::to_string(magnitude / unit) + "." + fraction;
}

std::string AmountText(const Value& amount, int decimals) {
  return amount.is_null() ? std::string() : SumAmounts({amount}, decimals);
}

}  // namespace shelvex::host::catalogue
