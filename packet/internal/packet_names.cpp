/*
 * Maps a type code to the packet's "fieldtype" name, and tells the attribute names written as XML
 * attributes from the rest; both are pure lookups with no state.
 */
#include "packet/internal/packet_names.h"

#include <algorithm>

#include "packet/packet_types.h"
#include "platform/folder.h"

namespace shelvex::packet::internal {

// The array bit is checked before the class, so an integer array is never named "i4". Scalars are
// then named by class, and for integers and floats also by byte size.
std::string_view FieldTypeName(std::uint32_t type_code, bool is_attribute) {
  const std::uint16_t size = SizeOf(type_code);
  if ((type_code & kTypeArray) != 0) {
    // A column's own type code never names an array, so only attribute values can carry one.
    if (!is_attribute) return {};
    switch (ClassOf(type_code)) {
      case TypeClass::kInteger:
        return "IntArray";
      case TypeClass::kUnsigned:
        return "UIntArray";
      default:
        return {};
    }
  }
  switch (ClassOf(type_code)) {
    case TypeClass::kInteger:
      switch (size) {
        case 1:
          return "i1";
        case 2:
          return "i2";
        case 4:
          return "i4";
        case 8:
          return "i8";
        default:
          return {};
      }
    // Unsigned stops at four bytes: an 8-byte unsigned code falls to the default and gets an empty
    // view.
    case TypeClass::kUnsigned:
      switch (size) {
        case 1:
          return "ui1";
        case 2:
          return "ui2";
        case 4:
          return "ui4";
        default:
          return {};
      }
    case TypeClass::kBoolean:
      return "boolean";
    case TypeClass::kFloat:
      // Only an 8-byte float has a name; a 10-byte one returns empty.
      return size == 8 ? "r8" : std::string_view{};
    case TypeClass::kSingle:
      return size == 4 ? "r4" : std::string_view{};
    case TypeClass::kDecimal:
      return "fixed";
    case TypeClass::kFormattedDecimal:
      return "fixedFMT";
    case TypeClass::kDate:
      return "date";
    case TypeClass::kTime:
      return "time";
    case TypeClass::kDateTime:
      return "dateTime";
    case TypeClass::kString:
      return "string";
    case TypeClass::kWideString:
      return "string.uni";
    case TypeClass::kBytes:
      return "bin.hex";
    case TypeClass::kNested:
      return "nested";
    case TypeClass::kTimeStamp:
      return "SQLdateTime";
    case TypeClass::kTimeStampOffset:
      return "SQLdateTimeOffset";
  }
  // Reached by class values that none of the cases list.
  return {};
}

bool IsKnownAttributeName(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "UNIQUE_KEY", "DEFAULT_ORDER", "CHANGE_LOG",   "SERVER_COL", "DATASET_DELTA", "READONLY",
      "SUBTYPE",    "DECIMALS",      "WIDTH",        "LCID",       "AUTOINCVALUE",  "TABLENAME",
      "TYPENAME",   "UPDATEMODE",    "MD_SEMANTICS", "CALCULATED", "DELTA",         "PRIMARY_KEY",
      "MINVALUE",   "MAXVALUE",      "DEFVALUE"};
  // A linear scan over 21 names that ignores ASCII case, so "subtype" matches "SUBTYPE".
  return std::any_of(std::begin(kNames), std::end(kNames), [name](std::string_view known) {
    return platform::EqualsIgnoringAsciiCase(name, known);
  });
}

}  // namespace shelvex::packet::internal
