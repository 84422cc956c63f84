#pragma once

#include "dbf/dbf_file.h"

namespace shelvex::dbf::internal {

// The kind of a field with type letter `type` and `length` bytes in a table of `family`. A letter
// that the family does not use is read as the family that uses it writes it, when its length
// fits; otherwise the field is of no known kind.
DbfFieldKind ClassifyField(DbfFamily family, char type, std::uint32_t length);

// The only lengths a field of `kind` may have: 0 when any length will do, else up to two fixed
// lengths.
struct AllowedLength {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
};
AllowedLength AllowedLengths(DbfFieldKind kind);

}  // namespace shelvex::dbf::internal
