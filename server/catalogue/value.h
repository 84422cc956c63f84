#pragma once

#include <cstdint>
#include <string>

namespace shelvex::host::catalogue {

// What a column of a data packet holds, whatever its exact packet type ("i2" and "i4" are both
// integers, "string" and a memo both text).
enum class ValueKind : std::uint8_t {
  kNull,
  kInteger,   // "i1" .. "i8", "ui1" .. "ui4"
  kBoolean,   // "boolean"
  kFloat,     // "r8", "r4"
  kDecimal,   // "fixed", "fixedFMT": kept as written, so no digit is lost ("-3.00")
  kDate,      // "date"
  kTime,      // "time"
  kDateTime,  // "dateTime", "SQLdateTime", "SQLdateTimeOffset"
  kText,      // "string", "string.uni", memo columns
  kBytes,     // "bin.hex" other than memos: Base64 in the packet, raw bytes here
};

// A calendar date as the packet writes it; the packet's zero date ("00000000") is all zeros.
struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
  bool operator==(const CivilDate&) const = default;
};

// One value of a row. Only the members of its kind mean anything; the others stay at their
// defaults, so values compare with ==.
struct Value {
  ValueKind kind = ValueKind::kNull;
  std::int64_t integer = 0;       // kInteger; kBoolean: 0 or 1
  double number = 0;              // kFloat
  CivilDate date;                 // kDate, kDateTime
  std::int32_t milliseconds = 0;  // kTime, kDateTime: since midnight
  std::string text;               // kText: UTF-8; kDecimal: "-1234.50"; kBytes: the bytes

  bool is_null() const { return kind == ValueKind::kNull; }
  bool operator==(const Value&) const = default;

  static Value Null() { return {}; }
  static Value Integer(std::int64_t v) { return {.kind = ValueKind::kInteger, .integer = v}; }
  static Value Boolean(bool v) { return {.kind = ValueKind::kBoolean, .integer = v ? 1 : 0}; }
  static Value Float(double v) { return {.kind = ValueKind::kFloat, .number = v}; }
  static Value Decimal(std::string v) {
    return {.kind = ValueKind::kDecimal, .text = std::move(v)};
  }
  static Value Date(CivilDate d) { return {.kind = ValueKind::kDate, .date = d}; }
  static Value Time(std::int32_t ms) { return {.kind = ValueKind::kTime, .milliseconds = ms}; }
  static Value DateTime(CivilDate d, std::int32_t ms) {
    return {.kind = ValueKind::kDateTime, .date = d, .milliseconds = ms};
  }
  static Value Text(std::string v) { return {.kind = ValueKind::kText, .text = std::move(v)}; }
  static Value Bytes(std::string v) { return {.kind = ValueKind::kBytes, .text = std::move(v)}; }
};

// The value as plain text for a page: integers and decimals as written, floats in the shortest
// form that reads back the same, dates "2011-03-15", times "14:30:05" (milliseconds only when not
// 0: "14:30:05.250"), date-times "2011-03-15 14:30" style as the date and time joined by a blank
// (the date alone at midnight), booleans "Yes" or "No", text unchanged, bytes and nulls "".
std::string DisplayText(const Value& value);

}  // namespace shelvex::host::catalogue
