/*
 * Checks how a dbf field description becomes a packet column: MapField returns a ColumnMapping
 * with a type code, a value form and an empty-is-null flag, and AddMappedColumn writes that
 * column's FIELD element into a DataPacketWriter. A parameterised suite runs one MappingCase per
 * field type through both calls and compares the FIELD element cut from the finished packet. Two
 * further tests follow values through the writer: a memo and a blob column both fed with PutBytes,
 * and types without a packet form, which MapField and AddMappedColumn accept and Finish rejects.
 */
#include "export/field_mapping.h"

#include <gtest/gtest.h>

#include <string>

#include "packet/data_packet_writer.h"
#include "platform/error.h"

namespace shelvex::exporting {
namespace {

// One row of the table: the field to map, the type code, value form and flag MapField must return,
// and the exact FIELD element expected in the packet.
struct MappingCase {
  const char* name;
  FieldDescription field;
  std::uint32_t type_code;
  ValueForm form;
  std::string element;  // the FIELD element of a column named "F"
  // Only the blob-like cases set this to true; every other case relies on the false default.
  bool empty_is_null = false;
};

class FieldMappings : public ::testing::TestWithParam<MappingCase> {};

// Each case checks the mapping's fields first, then writes the column under the name "F" and
// compares the text between <FIELDS> and </FIELDS>, which with a single column is exactly its
// FIELD element.
TEST_P(FieldMappings, GiveTheColumnAndItsFieldElement) {
  const MappingCase& c = GetParam();
  const ColumnMapping column = MapField(c.field);
  // Streaming with std::hex makes a failure print the actual type code in hexadecimal, the form
  // the expected codes are written in.
  EXPECT_EQ(column.type_code, c.type_code) << std::hex << column.type_code;
  EXPECT_EQ(column.form, c.form);
  EXPECT_EQ(column.empty_is_null, c.empty_is_null);

  packet::DataPacketWriter writer(1);
  AddMappedColumn(writer, "F", column);
  const std::string packet(writer.Finish().view());
  // Adding 8, the length of "<FIELDS>", moves the start past the opening tag so the substring
  // holds only the element.
  const std::size_t start = packet.find("<FIELDS>") + 8;
  EXPECT_EQ(packet.substr(start, packet.find("</FIELDS>") - start), c.element);
}

// Shared by every blob-like case below, from BlobWithoutSize to OraBlob; they all expect this one
// type code and differ only in SUBTYPE and value form.
constexpr std::uint32_t kBlobType = 0x004B0004;

// Points the cases pin down: a string of size 30 and one of 255 get different type codes; AutoInc
// drops required and gains readonly; BCD without precision gets WIDTH 32 and no DECIMALS; a size
// of zero leaves WIDTH out. The final lambda names each generated test after MappingCase::name, so
// a failure reports the field type rather than a parameter index.
INSTANTIATE_TEST_SUITE_P(
    MapField, FieldMappings,
    ::testing::Values(
        MappingCase{"String",
                    {.type = dbf::ftString, .size = 30},
                    0x00490001,
                    ValueForm::kText,
                    R"(<FIELD attrname="F" fieldtype="string" WIDTH="30"/>)"},
        MappingCase{"LongString",
                    {.type = dbf::ftString, .size = 255},
                    0x00490002,
                    ValueForm::kText,
                    R"(<FIELD attrname="F" fieldtype="string" WIDTH="255"/>)"},
        MappingCase{"FixedRequiredReadOnlyString",
                    {.type = dbf::ftString,
                     .size = 10,
                     .required = true,
                     .read_only = true,
                     .fixed_length = true},
                    0x00490001,
                    ValueForm::kText,
                    R"(<FIELD attrname="F" fieldtype="string" readonly="true" required="true" )"
                    R"(SUBTYPE="FixedChar" WIDTH="10"/>)"},
        MappingCase{"Smallint",
                    {.type = dbf::ftSmallint},
                    0x00010002,
                    ValueForm::kInteger,
                    R"(<FIELD attrname="F" fieldtype="i2"/>)"},
        MappingCase{"Integer",
                    {.type = dbf::ftInteger, .required = true},
                    0x00010004,
                    ValueForm::kInteger,
                    R"(<FIELD attrname="F" fieldtype="i4" required="true"/>)"},
        MappingCase{"Word",
                    {.type = dbf::ftWord},
                    0x00010002,
                    ValueForm::kInteger,
                    R"(<FIELD attrname="F" fieldtype="i2"/>)"},
        MappingCase{"AutoIncNeverRequired",
                    {.type = dbf::ftAutoInc, .required = true},
                    0x00010004,
                    ValueForm::kInteger,
                    R"(<FIELD attrname="F" fieldtype="i4" readonly="true" SUBTYPE="Autoinc"/>)"},
        MappingCase{"Largeint",
                    {.type = dbf::ftLargeint},
                    0x00010008,
                    ValueForm::kInteger,
                    R"(<FIELD attrname="F" fieldtype="i8"/>)"},
        MappingCase{"Boolean",
                    {.type = dbf::ftBoolean},
                    0x00030002,
                    ValueForm::kBoolean,
                    R"(<FIELD attrname="F" fieldtype="boolean"/>)"},
        MappingCase{"Float",
                    {.type = dbf::ftFloat},
                    0x00040008,
                    ValueForm::kFloat,
                    R"(<FIELD attrname="F" fieldtype="r8"/>)"},
        MappingCase{"Currency",
                    {.type = dbf::ftCurrency},
                    0x00040008,
                    ValueForm::kFloat,
                    R"(<FIELD attrname="F" fieldtype="r8" SUBTYPE="Money"/>)"},
        MappingCase{"Decimal",
                    {.type = dbf::ftBCD, .precision = 8, .scale = 2},
                    0x00050022,
                    ValueForm::kDecimal,
                    R"(<FIELD attrname="F" fieldtype="fixed" DECIMALS="2" WIDTH="8"/>)"},
        MappingCase{"DecimalWithoutPrecision",
                    {.type = dbf::ftBCD},
                    0x00050022,
                    ValueForm::kDecimal,
                    R"(<FIELD attrname="F" fieldtype="fixed" WIDTH="32"/>)"},
        MappingCase{"Date",
                    {.type = dbf::ftDate},
                    0x00060004,
                    ValueForm::kDate,
                    R"(<FIELD attrname="F" fieldtype="date"/>)"},
        MappingCase{"Time",
                    {.type = dbf::ftTime},
                    0x00070004,
                    ValueForm::kTime,
                    R"(<FIELD attrname="F" fieldtype="time"/>)"},
        MappingCase{"DateTime",
                    {.type = dbf::ftDateTime},
                    0x00080008,
                    ValueForm::kDateTime,
                    R"(<FIELD attrname="F" fieldtype="dateTime"/>)"},
        MappingCase{"TimeStamp",
                    {.type = dbf::ftTimeStamp},
                    0x00110010,
                    ValueForm::kTimeStamp,
                    R"(<FIELD attrname="F" fieldtype="SQLdateTime"/>)"},
        MappingCase{"Bytes",
                    {.type = dbf::ftBytes, .size = 16},
                    0x000B0010,
                    ValueForm::kBytes,
                    R"(<FIELD attrname="F" fieldtype="bin.hex" WIDTH="16"/>)"},
        MappingCase{"VarBytes",
                    {.type = dbf::ftVarBytes, .size = 300},
                    0x004B0002,
                    ValueForm::kBytes,
                    R"(<FIELD attrname="F" fieldtype="bin.hex" SUBTYPE="Binary" WIDTH="300"/>)"},
        MappingCase{"BlobWithoutSize",
                    {.type = dbf::ftBlob},
                    kBlobType,
                    ValueForm::kBytes,
                    R"(<FIELD attrname="F" fieldtype="bin.hex" SUBTYPE="Binary"/>)",
                    true},
        MappingCase{
            "Memo",
            {.type = dbf::ftMemo, .size = 10, .read_only = true},
            kBlobType,
            ValueForm::kText,
            R"(<FIELD attrname="F" fieldtype="bin.hex" readonly="true" SUBTYPE="Text" WIDTH="10"/>)",
            true},
        MappingCase{"FmtMemo",
                    {.type = dbf::ftFmtMemo, .size = 1},
                    kBlobType,
                    ValueForm::kBytes,
                    R"(<FIELD attrname="F" fieldtype="bin.hex" SUBTYPE="Formatted" WIDTH="1"/>)",
                    true},
        MappingCase{"ParadoxOle",
                    {.type = dbf::ftParadoxOle},
                    kBlobType,
                    ValueForm::kBytes,
                    R"(<FIELD attrname="F" fieldtype="bin.hex" SUBTYPE="Ole"/>)",
                    true},
        MappingCase{"Graphic",
                    {.type = dbf::ftGraphic},
                    kBlobType,
                    ValueForm::kBytes,
                    R"(<FIELD attrname="F" fieldtype="bin.hex" SUBTYPE="Graphics"/>)",
                    true},
        MappingCase{"DBaseOle",
                    {.type = dbf::ftDBaseOle},
                    kBlobType,
                    ValueForm::kBytes,
                    R"(<FIELD attrname="F" fieldtype="bin.hex" SUBTYPE="dBASEOle"/>)",
                    true},
        MappingCase{"TypedBinary",
                    {.type = dbf::ftTypedBinary},
                    kBlobType,
                    ValueForm::kBytes,
                    R"(<FIELD attrname="F" fieldtype="bin.hex" SUBTYPE="TypedBinary"/>)",
                    true},
        MappingCase{"OraClob",
                    {.type = dbf::ftOraClob},
                    kBlobType,
                    ValueForm::kBytes,
                    R"(<FIELD attrname="F" fieldtype="bin.hex" SUBTYPE="HMemo"/>)",
                    true},
        MappingCase{"OraBlob",
                    {.type = dbf::ftOraBlob},
                    kBlobType,
                    ValueForm::kBytes,
                    R"(<FIELD attrname="F" fieldtype="bin.hex" SUBTYPE="HBinary"/>)",
                    true}),
    [](const ::testing::TestParamInfo<MappingCase>& info) { return std::string(info.param.name); });

// Memo values go in as text, blob values as Base64: the SUBTYPE decides how the writer takes
// PutBytes.
TEST(MapField, MemoBytesAreTextAndBlobBytesBase64) {
  // Each PutBytes fills the next column of the row, so the first goes to M and the second to B.
  packet::DataPacketWriter writer(2);
  AddMappedColumn(writer, "M", MapField({.type = dbf::ftMemo}));
  AddMappedColumn(writer, "B", MapField({.type = dbf::ftBlob}));
  writer.BeginRow();
  writer.PutBytes("a&b");
  writer.PutBytes("a&b");
  const std::string packet(writer.Finish().view());
  // The memo keeps "a&b" as text, escaped to a&amp;b inside the attribute, while the blob's three
  // bytes 0x61 0x26 0x62 encode to the Base64 "YSZi".
  EXPECT_NE(packet.find(R"(<ROW M="a&amp;b" B="YSZi"/>)"), std::string::npos) << packet;
}

// Types that dBase tables never hold have no packet form: the packet fails when it is finished.
TEST(MapField, TypesWithoutAFormFailTheFinishedPacket) {
  // Each of these types passes MapField and AddMappedColumn without an error being raised.
  for (dbf::TFieldType type :
       {dbf::ftExtended, dbf::ftWideString, dbf::ftADT, dbf::ftDataSet, dbf::ftUnknown}) {
    // The trace prints the numeric type so a failing iteration can be told apart from the others.
    SCOPED_TRACE(static_cast<int>(type));
    const ColumnMapping column = MapField({.type = type});
    packet::DataPacketWriter writer(1);
    AddMappedColumn(writer, "X", column);
    writer.BeginRow();
    writer.PutNull();
    try {
      writer.Finish();
      // Reaching this line means Finish returned normally for a type that has no packet form.
      FAIL() << "no exception";
    } catch (const Error& error) {
      // The message is the same for every type in the list.
      EXPECT_STREQ(error.what(), "Fieldtype not supported for XML.");
    }
  }
}

}  // namespace
}  // namespace shelvex::exporting
