/*
 * Turns the engine's flat list of column descriptions into a tree of field definitions. Object and
 * array columns take the columns that follow them as their members. One Builder walks the columns
 * with a single cursor, which nested calls advance as well, so a member column is consumed by its
 * parent and never shows up again at the top level. Each level keeps its own NameSet, so names are
 * made unique only among siblings. FieldTypeOf decides each column's type, and a column of unknown
 * type is skipped after its cursor position is used up.
 */
#include "dbf/table_fields.h"

#include <cstdlib>
#include <unordered_set>

#include "platform/folder.h"

namespace shelvex::dbf {

namespace {

// Only the nine listed subtypes get a type of their own; any other subtype falls back to a plain
// binary blob.
TFieldType BlobTypeOf(int subtype) {
  switch (subtype) {
    case subtype::kMemo:
      return ftMemo;
    case subtype::kBinary:
      return ftBlob;
    case subtype::kFormattedMemo:
      return ftFmtMemo;
    case subtype::kParadoxOle:
      return ftParadoxOle;
    case subtype::kGraphic:
      return ftGraphic;
    case subtype::kDbaseOle:
      return ftDBaseOle;
    case subtype::kTypedBinary:
      return ftTypedBinary;
    case subtype::kOraClob:
      return ftOraClob;
    case subtype::kOraBlob:
      return ftOraBlob;
    default:
      return ftBlob;  // 29 to 32, 35, 36 and any other subtype
  }
}

// Names already given among one list of sibling fields, compared without regard to ASCII case.
class NameSet {
 public:
  // Both the stored names and the name asked about are lowered with AsciiLower, so "Title" and
  // "TITLE" collide while non-ASCII letters are compared exactly.
  bool Contains(const std::string& name) const {
    return names_.count(platform::AsciiLower(name)) != 0;
  }
  void Add(const std::string& name) { names_.insert(platform::AsciiLower(name)); }

  // Leaves the set unchanged; the caller adds whichever name it keeps. With "title" and "title_1"
  // already taken, "Title" tries "Title_1" and then returns "Title_2". The loop always ends,
  // because the set is finite.
  std::string Unique(const std::string& name) const {
    if (!Contains(name)) return name;
    for (int suffix = 1;; ++suffix) {
      std::string candidate = name + "_" + std::to_string(suffix);
      if (!Contains(candidate)) return candidate;
    }
  }

 private:
  std::unordered_set<std::string> names_;
};

// Holds references to the columns and the converter, so it must not outlive the BuildFieldDefs
// call that makes it.
class Builder {
 public:
  Builder(const std::vector<ColumnDescription>& columns, const std::vector<ValidityEntry>& validity,
          const std::function<std::string(std::string_view)>& to_ansi_utf8)
      : columns_(columns), to_ansi_utf8_(to_ansi_utf8) {
    // Only entries flagged required count; an entry whose column number matches no column has no
    // effect.
    for (const ValidityEntry& v : validity) {
      if (v.required) required_.insert(v.column_number);
    }
  }

  // Adds the fields of `count` columns from next_ on (objects and arrays take their members along)
  // to `out`.
  void Add(std::size_t count, std::vector<FieldDef>& out, NameSet& names,
           const std::string* array_name) {
    // The check on next_ stops the loop when the columns run out, even if an object's units1 asks
    // for more members than remain.
    for (std::size_t i = 0; i < count && next_ < columns_.size(); ++i) {
      const ColumnDescription& column = columns_[next_++];
      FieldDef field;
      field.data_type = FieldTypeOf(column);
      field.name =
          array_name != nullptr ? *array_name + "[0]" : names.Unique(to_ansi_utf8_(column.name));
      field.field_no = column.column_number;
      // An auto-increment field is never marked required, even when validity lists it as required.
      field.required = required_.count(column.column_number) != 0 && field.data_type != ftAutoInc;
      field.read_only = column.rights == 1;
      field.fixed_length = column.subtype == subtype::kFixed;
      SetSize(column, field);
      NameSet child_names;
      // The recursion consumes units1 further columns as members. It runs before the ftUnknown
      // check below, but an unknown type never reaches it, because an object or array column with
      // units1 of 0 is already typed ftUnknown.
      if (field.data_type == ftADT)
        Add(static_cast<std::size_t>(column.units1), field.children, child_names, nullptr);
      if (field.data_type == ftArray) Add(1, field.children, child_names, &field.name);
      // The skipped column has already moved next_ on, and its name is never added, so a later
      // field may take that name without a suffix.
      if (field.data_type == ftUnknown) continue;
      names.Add(field.name);
      out.push_back(std::move(field));
    }
  }

 private:
  // For BCD fields the sign of units2 is dropped and only its magnitude is kept as the size. Any
  // other non-blob type not listed keeps size 0.
  static void SetSize(const ColumnDescription& column, FieldDef& field) {
    switch (field.data_type) {
      case ftBCD:
        field.precision = column.units1;
        field.size = std::abs(column.units2);
        break;
      case ftString:
      case ftBytes:
      case ftVarBytes:
      case ftADT:
      case ftArray:
      case ftReference:
        field.size = column.units1;
        break;
      default:
        if (column.logical_type == logical_type::kBlob) field.size = column.units1;
        break;
    }
  }

  const std::vector<ColumnDescription>& columns_;
  const std::function<std::string(std::string_view)>& to_ansi_utf8_;
  std::unordered_set<int> required_;
  // The cursor into columns_, shared by every nested Add, so each column is handled once, in file
  // order.
  std::size_t next_ = 0;
};

}  // namespace

// For strings, bytes, objects, arrays and references, a units1 of 0 means no field; the 16-bit
// integer types are typed only when their length is exactly 2 bytes.
TFieldType FieldTypeOf(const ColumnDescription& column) {
  namespace lt = logical_type;
  const bool has_units = column.units1 != 0;
  switch (column.logical_type) {
    case lt::kZString:
      return has_units ? ftString : ftUnknown;
    case lt::kDate:
      return ftDate;
    case lt::kBlob:
      return BlobTypeOf(column.subtype);
    case lt::kBoolean:
      return ftBoolean;
    case lt::kInt16:
      return column.length == 2 ? ftSmallint : ftUnknown;
    case lt::kInt32:
      return column.subtype == subtype::kAutoInc ? ftAutoInc : ftInteger;
    case lt::kFloat:
      return column.subtype == subtype::kMoney ? ftCurrency : ftFloat;
    case lt::kBcd:
      return ftBCD;
    case lt::kBytes:
      return has_units ? ftBytes : ftUnknown;
    case lt::kTime:
      return ftTime;
    case lt::kTimeStamp:
      return ftDateTime;
    case lt::kUInt16:
      return column.length == 2 ? ftWord : ftUnknown;
    case lt::kUInt32:
      return ftInteger;
    case lt::kVarBytes:
      return has_units ? ftVarBytes : ftUnknown;
    case lt::kInt64:
    case lt::kUInt64:
      return ftLargeint;
    case lt::kAdt:
      return has_units ? ftADT : ftUnknown;
    case lt::kArray:
      return has_units ? ftArray : ftUnknown;
    case lt::kRef:
      return has_units ? ftReference : ftUnknown;
    case lt::kTable:
      return ftDataSet;
    case lt::kDateTime:
      return ftTimeStamp;
    default:
      return ftUnknown;  // 0, 14 (10-byte float), 16, 17, 25 and above
  }
}

// The top-level call asks for every column, but nested members move the cursor on, so the loop
// ends by running out of columns, with only the top-level fields in `fields`.
std::vector<FieldDef> BuildFieldDefs(
    const std::vector<ColumnDescription>& columns, const std::vector<ValidityEntry>& validity,
    const std::function<std::string(std::string_view)>& to_ansi_utf8) {
  std::vector<FieldDef> fields;
  NameSet names;
  Builder builder(columns, validity, to_ansi_utf8);
  builder.Add(columns.size(), fields, names, nullptr);
  return fields;
}

}  // namespace shelvex::dbf
