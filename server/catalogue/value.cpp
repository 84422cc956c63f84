/*
 * Turns one catalogue Value into the text a page shows, with the format chosen by its kind; two
 * helpers format the date and time parts that date-times share, and nulls and bytes come out
 * empty.
 */
#include "server/catalogue/value.h"

#include <charconv>
#include <cstdio>

namespace shelvex::host::catalogue {

namespace {

std::string DateText(const CivilDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string TimeText(std::int32_t milliseconds) {
  char text[32];
  // The milliseconds since midnight split into whole seconds and a remainder: 52205250 gives 52205
  // seconds, printed as 14:30:05, and fraction 250, so "14:30:05.250".
  const int seconds = milliseconds / 1000;
  const int fraction = milliseconds % 1000;
  if (fraction == 0) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60, fraction);
  }
  return text;
}

}  // namespace

std::string DisplayText(const Value& value) {
  switch (value.kind) {
    case ValueKind::kInteger:
      return std::to_string(value.integer);
    case ValueKind::kBoolean:
      return value.integer != 0 ? "Yes" : "No";
    case ValueKind::kFloat: {
      char text[64];
      // to_chars without a format writes the shortest text that reads back as the same double,
      // with no terminator, so result.ptr marks the end.
      const auto result = std::to_chars(text, text + sizeof text, value.number);
      return std::string(text, result.ptr);
    }
    case ValueKind::kDate:
      return DateText(value.date);
    case ValueKind::kTime:
      return TimeText(value.milliseconds);
    case ValueKind::kDateTime:
      if (value.milliseconds == 0) return DateText(value.date);
      return DateText(value.date) + " " + TimeText(value.milliseconds);
    case ValueKind::kDecimal:
    case ValueKind::kText:
      return value.text;
    case ValueKind::kNull:
    case ValueKind::kBytes:
      break;
  }
  return {};
}

}  // namespace shelvex::host::catalogue
