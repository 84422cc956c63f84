/*
 * Lets GoogleTest print a catalogue Value as its kind followed by its content in brackets, so a
 * failed comparison shows both.
 */
#pragma once

#include <ostream>

#include "server/catalogue/value.h"

namespace shelvex::host::catalogue {

// How GoogleTest shows a catalogue value in a failure message.
inline void PrintTo(const Value& value, std::ostream* out) {
  // Indexed by the numeric value of ValueKind, so the order here must follow the enumeration.
  static const char* const kKinds[] = {"null", "integer", "boolean",  "float", "decimal",
                                       "date", "time",    "datetime", "text",  "bytes"};
  *out << kKinds[static_cast<int>(value.kind)] << "(";
  // Bytes show only their length, and floats print the raw number instead of the display text.
  if (value.kind == ValueKind::kBytes) {
    *out << value.text.size() << " bytes";
  } else if (value.kind == ValueKind::kFloat) {
    *out << value.number;
  } else {
    *out << DisplayText(value);
  }
  *out << ")";
}

}  // namespace shelvex::host::catalogue
