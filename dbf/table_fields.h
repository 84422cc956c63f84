#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_columns.h"
#include "dbf/field_type.h"

namespace shelvex::dbf {

// A field of a table as the export sees it, built from the engine's column descriptions.
struct FieldDef {
  // ANSI text held as UTF-8; unique among its siblings, compared without regard to case.
  std::string name;
  TFieldType data_type = ftUnknown;
  // The width of a string, byte or blob field; the digits after the point of a BCD field.
  int size = 0;
  int precision = 0;  // digits of a BCD field
  int field_no = 0;   // the column number its values come from
  bool required = false;
  bool read_only = false;
  bool fixed_length = false;
  std::vector<FieldDef> children;  // members of an object field, the element of an array field
};

// The DB field type of a column: by its logical type, for blobs by its subtype.
TFieldType FieldTypeOf(const ColumnDescription& column);

// The field definitions of a table, in column order. Names go through `to_ansi_utf8` (the table's
// character set to ANSI text) and a name already used by an earlier field gets "_1", "_2", ...
// until it is free. Columns of type ftUnknown get no field. Required: marked so in `validity`
// (never ftAutoInc); read-only: rights 1; fixed-length: subtype 31.
std::vector<FieldDef> BuildFieldDefs(
    const std::vector<ColumnDescription>& columns, const std::vector<ValidityEntry>& validity,
    const std::function<std::string(std::string_view)>& to_ansi_utf8);

}  // namespace shelvex::dbf
