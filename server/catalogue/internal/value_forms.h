#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/catalogue/value.h"

namespace shelvex::host::catalogue::internal {

// Readers of the value forms a data packet writes, from the attribute text after entities have
// been resolved. Each returns false when `text` is not in its form, leaving `out` unspecified.

// "-123": optional "-" (or "+"), decimal digits, within 64 bits.
bool ParseInteger(std::string_view text, std::int64_t& out);
// "TRUE" or "FALSE", any case.
bool ParseBoolean(std::string_view text, bool& out);
// The C library's "%g" forms: "12.5", "1e+20", "-0.0001", "inf", "nan".
bool ParseFloat(std::string_view text, double& out);
// "-1234.50", "0.50", "7": optional "-", digits, optional "." and digits. Kept as text.
bool IsDecimal(std::string_view text);
// "20110315": year (four digits or five), month and day without separators; "00000000" is the
// zero date.
bool ParseDate(std::string_view text, CivilDate& out);
// "09:05:03250": hours, minutes, then seconds × 1000 + milliseconds in five digits.
bool ParseTime(std::string_view text, std::int32_t& milliseconds);
// "20110315" or "20110315T14:30:00000".
bool ParseDateTime(std::string_view text, CivilDate& date, std::int32_t& milliseconds);
// Standard Base64 with "=" padding, in one run; appends the bytes to `out`.
bool DecodeBase64(std::string_view text, std::string& out);

}  // namespace shelvex::host::catalogue::internal
