/*
 * Turns a field description into the packet column that carries it: a type code built from a type
 * class, a byte size and, for varying values, the varying flag; a list of field attributes; and
 * the value form that picks the writer's Put call. MapType does the per-type choice, with Fixed
 * and Blob covering the common shapes. MapField adds the read-only and required flags on top.
 * AddMappedColumn hands the result to the writer. Types without a case get an all-default mapping.
 */
#include "export/field_mapping.h"

#include <string>

#include "packet/data_packet_writer.h"

namespace shelvex::exporting {

namespace {

// A SUBTYPE field attribute with a string value, such as "FixedChar", "Money" or a blob kind.
packet::PacketAttribute Subtype(std::string value) {
  return {"SUBTYPE", packet::kTypeAttributeString, std::move(value)};
}
// A WIDTH field attribute, stored as a 16-bit integer.
packet::PacketAttribute Width(int width) {
  return {"WIDTH", packet::kTypeInt16, std::int64_t{width}};
}

// A varying value's length prefix: one byte while the declared size leaves room for it, else two.
std::uint16_t LengthPrefix(int size) { return size < 255 ? 1 : 2; }

// A column with no attributes and no flags, whose type code states the value's size in bytes.
ColumnMapping Fixed(packet::TypeClass type_class, std::uint16_t size, ValueForm form) {
  ColumnMapping column;
  column.type_code = packet::MakeTypeCode(type_class, size);
  column.form = form;
  return column;
}

// Every blob kind has a varying value with a 4-byte length prefix. WIDTH is added only when the
// field declares a size above 0. Empty values become nulls when the rows are written.
ColumnMapping Blob(const FieldDescription& field, const char* subtype, ValueForm form) {
  ColumnMapping column;
  column.type_code = packet::MakeTypeCode(packet::TypeClass::kBytes, 4, packet::kTypeVarying);
  column.attributes.push_back(Subtype(subtype));
  if (field.size > 0) column.attributes.push_back(Width(field.size));
  column.form = form;
  column.empty_is_null = true;
  return column;
}

// Only the type fields of `field` choose the mapping here. The read-only and required flags are
// set afterwards by MapField.
ColumnMapping MapType(const FieldDescription& field) {
  switch (field.type) {
    // The prefix follows the declared width: a 40-character field gets a 1-byte prefix and a
    // 300-character field a 2-byte one. SUBTYPE goes before WIDTH because the attributes are kept
    // in packet order.
    case dbf::ftString: {
      ColumnMapping column;
      column.type_code = packet::MakeTypeCode(packet::TypeClass::kString, LengthPrefix(field.size),
                                              packet::kTypeVarying);
      if (field.fixed_length) column.attributes.push_back(Subtype("FixedChar"));
      column.attributes.push_back(Width(field.size));
      column.form = ValueForm::kText;
      return column;
    }
    // Both types map to a 2-byte integer column.
    case dbf::ftSmallint:
    case dbf::ftWord:
      return Fixed(packet::TypeClass::kInteger, 2, ValueForm::kInteger);
    case dbf::ftInteger:
      return Fixed(packet::TypeClass::kInteger, 4, ValueForm::kInteger);
    case dbf::ftAutoInc: {
      ColumnMapping column = Fixed(packet::TypeClass::kInteger, 4, ValueForm::kInteger);
      column.attributes.push_back(Subtype("Autoinc"));
      return column;
    }
    case dbf::ftLargeint:
      return Fixed(packet::TypeClass::kInteger, 8, ValueForm::kInteger);
    case dbf::ftBoolean:
      // A boolean is written as a 2-byte value.
      return Fixed(packet::TypeClass::kBoolean, 2, ValueForm::kBoolean);
    case dbf::ftFloat:
      return Fixed(packet::TypeClass::kFloat, 8, ValueForm::kFloat);
    case dbf::ftCurrency: {
      ColumnMapping column = Fixed(packet::TypeClass::kFloat, 8, ValueForm::kFloat);
      column.attributes.push_back(Subtype("Money"));
      return column;
    }
    case dbf::ftExtended:
      return Fixed(packet::TypeClass::kFloat, 10, ValueForm::kFloat);
    // DECIMALS appears only for a nonzero scale. WIDTH falls back to 32 digits when no precision
    // is declared, so precision 0 with scale 2 gives DECIMALS 2 and WIDTH 32.
    case dbf::ftBCD: {
      ColumnMapping column =
          Fixed(packet::TypeClass::kDecimal, sizeof(packet::PackedDecimal), ValueForm::kDecimal);
      if (field.scale != 0)
        column.attributes.push_back({"DECIMALS", packet::kTypeInt16, std::int64_t{field.scale}});
      column.attributes.push_back(Width(field.precision != 0 ? field.precision : 32));
      return column;
    }
    case dbf::ftDate:
      return Fixed(packet::TypeClass::kDate, 4, ValueForm::kDate);
    case dbf::ftTime:
      return Fixed(packet::TypeClass::kTime, 4, ValueForm::kTime);
    case dbf::ftDateTime:
      return Fixed(packet::TypeClass::kDateTime, 8, ValueForm::kDateTime);
    case dbf::ftTimeStamp:
      return Fixed(packet::TypeClass::kTimeStamp, sizeof(packet::SqlTimeStamp),
                   ValueForm::kTimeStamp);
    case dbf::ftBytes:
      // The writer adds "WIDTH" to a fixed-size bytes column itself.
      return Fixed(packet::TypeClass::kBytes, static_cast<std::uint16_t>(field.size),
                   ValueForm::kBytes);
    // Built like a string column, with a length prefix chosen from the declared size and the
    // "Binary" subtype, but its values go in as bytes.
    case dbf::ftVarBytes: {
      ColumnMapping column;
      column.type_code = packet::MakeTypeCode(packet::TypeClass::kBytes, LengthPrefix(field.size),
                                              packet::kTypeVarying);
      column.attributes.push_back(Subtype("Binary"));
      column.attributes.push_back(Width(field.size));
      column.form = ValueForm::kBytes;
      return column;
    }
    case dbf::ftBlob:
      return Blob(field, "Binary", ValueForm::kBytes);
    case dbf::ftMemo:
      return Blob(field, "Text", ValueForm::kText);
    case dbf::ftFmtMemo:
      return Blob(field, "Formatted", ValueForm::kBytes);
    case dbf::ftParadoxOle:
      return Blob(field, "Ole", ValueForm::kBytes);
    case dbf::ftGraphic:
      return Blob(field, "Graphics", ValueForm::kBytes);
    case dbf::ftDBaseOle:
      return Blob(field, "dBASEOle", ValueForm::kBytes);
    case dbf::ftTypedBinary:
      return Blob(field, "TypedBinary", ValueForm::kBytes);
    case dbf::ftOraClob:
      return Blob(field, "HMemo", ValueForm::kBytes);
    case dbf::ftOraBlob:
      return Blob(field, "HBinary", ValueForm::kBytes);
    // Type code 0 and form kNone: the row writer puts a null for every value of such a column.
    default:
      return ColumnMapping{};
  }
}

}  // namespace

// An autoincrement field is always marked read-only and never required, even when its description
// says required.
ColumnMapping MapField(const FieldDescription& field) {
  ColumnMapping column = MapType(field);
  const bool auto_increment = field.type == dbf::ftAutoInc;
  if (field.read_only || auto_increment) column.flags |= packet::kColumnReadOnly;
  if (field.required && !auto_increment) column.flags |= packet::kColumnRequired;
  return column;
}

// The column is added before its attributes, which follow in the order the mapping holds them.
void AddMappedColumn(packet::DataPacketWriter& writer, std::string_view name,
                     const ColumnMapping& column) {
  writer.AddColumn(name, column.type_code, column.flags);
  for (const packet::PacketAttribute& attribute : column.attributes)
    writer.AddFieldAttribute(attribute);
}

}  // namespace shelvex::exporting
