/*
 * Tests DataPacketWriter, which builds an XML data packet. The constructor fixes the column count;
 * AddColumn calls follow, each optionally followed by field attributes, then dataset attributes
 * and EndAttributes (which may be left out). Each BeginRow then takes one Put call per column in
 * order, and Finish returns the packet. Byte-exact expectations cover packet shapes, every value
 * form, escaping at every byte position and multi-byte code pages. Misuse cases check that wrong
 * call orders, mismatched types and out-of-range values throw Error naming the column and the
 * problem. A final test hands a packet to Python's minidom.
 */
#include "packet/data_packet_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "export/field_mapping.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "tests/support/temp_folder.h"

namespace shelvex::packet {
namespace {

using exporting::AddMappedColumn;
using exporting::MapField;
using namespace std::string_literals;

// Every packet starts with this prolog, two trailing spaces included, so the shape cases compare
// only what follows it.
constexpr std::string_view kProlog = "<?xml version=\"1.0\" standalone=\"yes\"?>  ";
// In the expected packets these two codes appear as fieldtype "i4" and "string".
constexpr std::uint32_t kInt32 = MakeTypeCode(TypeClass::kInteger, 4);
constexpr std::uint32_t kText = MakeTypeCode(TypeClass::kString, 1, kTypeVarying);

// For example, 15 March 2011 is 15,048 days after 1 January 1970 and so is day 734,211.
std::int32_t DayCount(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  // 1 January 1970, day 0 of sys_days, is day 719,163 of the packet's count.
  return sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count() + 719163;
}

std::string Finished(DataPacketWriter& writer) { return std::string(writer.Finish().view()); }

// What lies between two markers of a packet.
std::string Between(const std::string& packet, std::string_view from, std::string_view to) {
  const std::size_t start = packet.find(from);
  // The end marker is searched from the start marker onward, so an earlier occurrence of it is
  // skipped.
  const std::size_t end = packet.find(to, start);
  // On a missing marker the whole packet is returned behind a note, so the failed expectation
  // prints it.
  if (start == std::string::npos || end == std::string::npos)
    return "(markers not found) " + packet;
  return packet.substr(start + from.size(), end - start - from.size());
}

TEST(DataPacketWriter, WritesTheExamplePacketByteForByte) {
  // The argument is the column count. The misuse cases show that a column beyond it and a row
  // begun before it is reached both throw.
  DataPacketWriter writer(3);
  AddMappedColumn(writer, "TITLE", MapField({.type = dbf::ftString, .size = 30}));
  AddMappedColumn(writer, "PRICE", MapField({.type = dbf::ftFloat}));
  AddMappedColumn(writer, "ADDED", MapField({.type = dbf::ftDate}));
  // LCID is written as an attribute of PARAMS itself, not as a PARAM child.
  writer.AddDatasetAttribute("LCID", kTypeInt32, std::int64_t{1033});
  writer.EndAttributes();
  // The argument becomes the ROW's RowState attribute; 0 writes none, as the calls without an
  // argument do.
  writer.BeginRow(0);
  // The ampersand comes out as "&amp;", and the quotes in the second row as "&quot;".
  writer.PutText("Salt & Stone");
  writer.PutFloat(12.5);
  writer.PutDate(DayCount(2011, 3, 15));
  writer.BeginRow(0);
  writer.PutText("A \"Quiet\" Year");
  writer.PutFloat(7.0);
  // A null value leaves its attribute out of the ROW, so the second row has no ADDED.
  writer.PutNull();

  EXPECT_EQ(
      Finished(writer),
      "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"TITLE\" fieldtype=\"string\" WIDTH=\"30\"/><FIELD attrname=\"PRICE\" "
      "fieldtype=\"r8\"/><FIELD attrname=\"ADDED\" fieldtype=\"date\"/></FIELDS><PARAMS "
      "LCID=\"1033\"/></METADATA><ROWDATA><ROW TITLE=\"Salt &amp; Stone\" PRICE=\"12.5\" "
      "ADDED=\"20110315\"/><ROW TITLE=\"A &quot;Quiet&quot; Year\" PRICE=\"7\"/></ROWDATA>"
      "</DATAPACKET>");
}

// Packets whose shape matters more than their values, each complete to the byte.
struct PacketCase {
  const char* name;
  std::function<void(DataPacketWriter&)> build;
  // Passed to the writer's constructor; it matches the number of AddColumn calls the case makes.
  std::size_t columns;
  // Compared with the packet text after kProlog.
  std::string expected;  // after the prolog
};

// Each PacketCase below runs as its own test, named by the last lambda of the instantiation.
class PacketShapes : public ::testing::TestWithParam<PacketCase> {};

TEST_P(PacketShapes, AreWrittenExactly) {
  const PacketCase& c = GetParam();
  DataPacketWriter writer(c.columns);
  c.build(writer);
  const std::string packet = Finished(writer);
  // ASSERT stops the test before the next substr, which would throw on a packet shorter than the
  // prolog.
  ASSERT_EQ(packet.substr(0, kProlog.size()), kProlog);
  EXPECT_EQ(packet.substr(kProlog.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    DataPacketWriter, PacketShapes,
    ::testing::Values(
        PacketCase{
            "NoRows",
            [](DataPacketWriter& w) {
              // With no row at all, an empty ROWDATA pair is still written.
              w.AddColumn("A", kInt32, 0);
              w.AddDatasetAttribute("LCID", kTypeInt32, std::int64_t{1033});
              w.EndAttributes();
            },
            1,
            "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/>"
            "</FIELDS><PARAMS LCID=\"1033\"/></METADATA><ROWDATA></ROWDATA></DATAPACKET>"},
        PacketCase{
            "NoDatasetAttributesNorEndCall",
            [](DataPacketWriter& w) {
              w.AddColumn("A", kInt32, 0);
              // BeginRow without EndAttributes still closes the metadata, and with no dataset
              // attribute PARAMS is written self-closed.
              w.BeginRow();
              w.PutInteger(1);
            },
            1,
            "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/>"
            "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW A=\"1\"/></ROWDATA></DATAPACKET>"},
        PacketCase{"NoColumns",
                   [](DataPacketWriter& w) {
                     w.EndAttributes();
                     // A packet of zero columns still writes one empty ROW for each BeginRow.
                     w.BeginRow();
                   },
                   0,
                   "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS></FIELDS><PARAMS/></METADATA>"
                   "<ROWDATA><ROW/></ROWDATA></DATAPACKET>"},
        PacketCase{"NullsEmptyStringsAndTheAllNullRow",
                   [](DataPacketWriter& w) {
                     w.AddColumn("A", kText, 0);
                     w.AddColumn("B", kInt32, 0);
                     w.EndAttributes();
                     w.BeginRow();
                     // An empty string keeps its attribute as A="", while a null drops it. A row
                     // of only nulls becomes "<ROW/>", and a zero integer is still written.
                     w.PutText("");
                     w.PutNull();
                     w.BeginRow();
                     w.PutNull();
                     w.PutNull();
                     w.BeginRow();
                     w.PutNull();
                     w.PutInteger(0);
                   },
                   2,
                   "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" "
                   "fieldtype=\"string\"/>"
                   "<FIELD attrname=\"B\" fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
                   "<ROW A=\"\"/><ROW/><ROW B=\"0\"/></ROWDATA></DATAPACKET>"},
        PacketCase{
            "FlagsInTheirFixedOrderAndRowStatus",
            [](DataPacketWriter& w) {
              // The flags come out as readonly, required, hidden, linkfield whatever order they
              // are ORed in, and RowState precedes the column values on the ROW.
              w.AddColumn("A", kInt32,
                          kColumnHidden | kColumnReadOnly | kColumnRequired | kColumnLinkField);
              w.BeginRow(4);
              w.PutInteger(7);
            },
            1,
            "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\" "
            "readonly=\"true\" required=\"true\" hidden=\"true\" linkfield=\"true\"/></FIELDS>"
            "<PARAMS/></METADATA><ROWDATA><ROW RowState=\"4\" A=\"7\"/></ROWDATA></DATAPACKET>"},
        PacketCase{
            "RenamedColumns",
            [](DataPacketWriter& w) {
              // A name with spaces or punctuation keeps its text in fieldname and gets an attrname
              // in which each such character is "_". "A (B)#*!$%?" has eleven characters, seven of
              // them replaced, giving "A__B_______". A plain name such as "A" gets no fieldname.
              w.AddColumn("MY FIELD", kText, 0);
              w.AddColumn("A (B)#*!$%?", kText, 0);
              w.AddColumn("Q\"<=>&'/", kText, 0);
              w.BeginRow();
              w.PutText("x");
              w.PutText("y");
              w.PutText("z");
            },
            3,
            "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
            "<FIELD fieldname=\"MY FIELD\" attrname=\"MY_FIELD\" fieldtype=\"string\"/>"
            "<FIELD fieldname=\"A (B)#*!$%?\" attrname=\"A__B_______\" fieldtype=\"string\"/>"
            "<FIELD fieldname=\"Q&quot;&lt;=&gt;&amp;&apos;/\" attrname=\"Q_______\" "
            "fieldtype=\"string\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
            "<ROW MY_FIELD=\"x\" A__B_______=\"y\" Q_______=\"z\"/></ROWDATA></DATAPACKET>"},
        PacketCase{
            "ParamChildThenKnownAttributeOnAField",
            [](DataPacketWriter& w) {
              w.AddColumn("A", kInt32, 0);
              // Field attributes attach to the last column added, A here. "width" is written on
              // FIELD itself, before the children, while ORIGIN and SCALE become PARAM children.
              // Only SCALE, marked kTypeRoundtrip, carries Type and Roundtrip.
              w.AddFieldAttribute("ORIGIN", kTypeAttributeString, "x<y"s);
              w.AddFieldAttribute("width", kTypeInt16, std::int64_t{5});
              w.AddFieldAttribute("SCALE", kTypeInt16 | kTypeRoundtrip, std::int64_t{-2});
              w.AddColumn("B", kInt32, 0);
              w.EndAttributes();
            },
            2,
            "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\" "
            "width=\"5\"><PARAM Name=\"ORIGIN\" Value=\"x&lt;y\"/><PARAM Name=\"SCALE\" "
            "Value=\"-2\" "
            "Type=\"i2\" Roundtrip=\"True\"/></FIELD><FIELD attrname=\"B\" "
            "fieldtype=\"i4\"/></FIELDS>"
            "<PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>"},
        PacketCase{
            "ParamChildrenOfTheDatasetAndKeyArrays",
            [](DataPacketWriter& w) {
              w.AddColumn("A", kInt32, 0);
              w.AddColumn("B", kText, 0);
              // 1 | 0x8000 is 32,769 and 2 | 0x4000 is 16,386, written space-separated. Both
              // UNIQUE_KEY calls appear as attributes in call order. COUNTS and DONE become PARAM
              // children after the attributes, typed IntArray and boolean.
              w.AddDatasetAttribute("DEFAULT_ORDER", kTypeUInt32Array,
                                    std::vector<std::int64_t>{1 | 0x8000, 2 | 0x4000});
              w.AddDatasetAttribute("COUNTS", MakeTypeCode(TypeClass::kInteger, 4, kTypeArray),
                                    std::vector<std::int64_t>{-1, 3});
              w.AddDatasetAttribute("UNIQUE_KEY", kTypeUInt32Array, std::vector<std::int64_t>{1});
              w.AddDatasetAttribute("UNIQUE_KEY", kTypeUInt32Array,
                                    std::vector<std::int64_t>{2, 1});
              w.AddDatasetAttribute("DONE", MakeTypeCode(TypeClass::kBoolean, 2), true);
              w.AddDatasetAttribute("LCID", kTypeInt32, std::int64_t{1033});
              w.EndAttributes();
            },
            2,
            "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/>"
            "<FIELD attrname=\"B\" fieldtype=\"string\"/></FIELDS><PARAMS DEFAULT_ORDER=\"32769 "
            "16386\" "
            "UNIQUE_KEY=\"1\" UNIQUE_KEY=\"2 1\" LCID=\"1033\"><PARAM Name=\"COUNTS\" Value=\"-1 "
            "3\" "
            "Type=\"IntArray\"/><PARAM Name=\"DONE\" Value=\"TRUE\" Type=\"boolean\"/></PARAMS>"
            "</METADATA><ROWDATA></ROWDATA></DATAPACKET>"}),
    [](const ::testing::TestParamInfo<PacketCase>& info) { return std::string(info.param.name); });

// One column of `type_code` (with `attributes`), one row holding what `put` puts: the ROW element.
std::string RowOf(std::uint32_t type_code, const std::function<void(DataPacketWriter&)>& put,
                  const std::vector<PacketAttribute>& attributes = {}) {
  // One column named V, so the result is a single ROW with at most one attribute.
  DataPacketWriter writer(1);
  writer.AddColumn("V", type_code, 0);
  // The attributes attach to V because it is the last column added.
  for (const auto& attribute : attributes) writer.AddFieldAttribute(attribute);
  writer.BeginRow();
  put(writer);
  return Between(Finished(writer), "<ROWDATA>", "</ROWDATA>");
}

struct ValueCase {
  const char* name;
  std::uint32_t type_code;
  std::function<void(DataPacketWriter&)> put;
  std::string value;  // as it appears in V="..."
  // Field attributes such as SUBTYPE, which change how the value is written.
  std::vector<PacketAttribute> attributes = {};
};

class ValueForms : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueForms, AreWrittenExactly) {
  const ValueCase& c = GetParam();
  EXPECT_EQ(RowOf(c.type_code, c.put, c.attributes), "<ROW V=\"" + c.value + "\"/>");
}

constexpr auto kI2 = MakeTypeCode(TypeClass::kInteger, 2);
constexpr auto kUi2 = MakeTypeCode(TypeClass::kUnsigned, 2);
constexpr auto kI8 = MakeTypeCode(TypeClass::kInteger, 8);
constexpr auto kBool = MakeTypeCode(TypeClass::kBoolean, 2);
constexpr auto kR8 = MakeTypeCode(TypeClass::kFloat, 8);
constexpr auto kR4 = MakeTypeCode(TypeClass::kSingle, 4);
constexpr auto kBcd = MakeTypeCode(TypeClass::kDecimal, 34);
constexpr auto kDate = MakeTypeCode(TypeClass::kDate, 4);
constexpr auto kTime = MakeTypeCode(TypeClass::kTime, 4);
constexpr auto kDateTime = MakeTypeCode(TypeClass::kDateTime, 8);
constexpr auto kStamp = MakeTypeCode(TypeClass::kTimeStamp, 16);
constexpr auto kWide = MakeTypeCode(TypeClass::kWideString, 2, kTypeVarying);
constexpr auto kBlob = MakeTypeCode(TypeClass::kBytes, 4, kTypeVarying);

// Milliseconds counted from day 0 of the packet's day count. Even for year 9999 this stays below
// 2^53, so the double holds every millisecond exactly.
double Ms(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0, int ms = 0) {
  return DayCount(y, m, d) * 86400000.0 + ((hh * 60 + mm) * 60 + ss) * 1000.0 + ms;
}
PackedDecimal Bcd(std::string_view text) { return PackedDecimal::FromText(text); }

// A 2-byte signed column reads 65,535 as -1 while the unsigned one keeps it. Doubles get up to 16
// digits and singles 8. Decimals keep the zeros their scale asks for but drop leading ones, and
// "-000" becomes "0". Dates are YYYYMMDD, and day 0 writes eight zeros. A date-time at midnight
// drops its time part. Text escapes tab, line ends, quotes, ampersand, angle brackets and
// backslash, and drops zero bytes. Wide text writes non-ASCII as decimal references, with 65533
// for a lone surrogate. Bytes are Base64 unless SUBTYPE names text.
INSTANTIATE_TEST_SUITE_P(
    DataPacketWriter, ValueForms,
    ::testing::Values(
        ValueCase{"NegativeInteger", kInt32, [](auto& w) { w.PutInteger(-42); }, "-42"},
        ValueCase{"WordReadAsSigned", kI2, [](auto& w) { w.PutInteger(65535); }, "-1"},
        ValueCase{"UnsignedWord", kUi2, [](auto& w) { w.PutInteger(65535); }, "65535"},
        ValueCase{"SmallestLargeint", kI8, [](auto& w) { w.PutInteger(INT64_MIN); },
                  "-9223372036854775808"},
        ValueCase{"True", kBool, [](auto& w) { w.PutBoolean(true); }, "TRUE"},
        ValueCase{"False", kBool, [](auto& w) { w.PutBoolean(false); }, "FALSE"},
        ValueCase{"FloatSeven", kR8, [](auto& w) { w.PutFloat(7.0); }, "7"},
        ValueCase{"FloatExponent", kR8, [](auto& w) { w.PutFloat(1e20); }, "1e+20"},
        ValueCase{"FloatTenth", kR8, [](auto& w) { w.PutFloat(0.1); }, "0.1"},
        ValueCase{"FloatTwelveAndAHalf", kR8, [](auto& w) { w.PutFloat(12.5); }, "12.5"},
        ValueCase{"FloatSmall", kR8, [](auto& w) { w.PutFloat(-0.00001); }, "-1e-05"},
        ValueCase{"FloatSixteenDigits", kR8, [](auto& w) { w.PutFloat(1.0 / 3); }, "0.3333333333333333"},
        ValueCase{"SingleEightDigits", kR4, [](auto& w) { w.PutFloat(1.0 / 3); }, "0.33333334"},
        ValueCase{"SingleTenth", kR4, [](auto& w) { w.PutFloat(0.1); }, "0.1"},
        ValueCase{"DecimalMinusThree", kBcd, [](auto& w) { w.PutDecimal(Bcd("-3.00")); }, "-3.00"},
        ValueCase{"DecimalZero", kBcd, [](auto& w) { w.PutDecimal(Bcd("0.00")); }, "0.00"},
        ValueCase{"DecimalTrailingZero", kBcd, [](auto& w) { w.PutDecimal(Bcd("001234.50")); },
                  "1234.50"},
        ValueCase{"DecimalHalf", kBcd, [](auto& w) { w.PutDecimal(Bcd("000.50")); }, "0.50"},
        ValueCase{"DecimalWhole", kBcd, [](auto& w) { w.PutDecimal(Bcd("0042")); }, "42"},
        ValueCase{"DecimalNoDigit", kBcd, [](auto& w) { w.PutDecimal(Bcd("-000")); }, "0"},
        ValueCase{"DecimalMorePlacesThanDigits", kBcd,
                  [](auto& w) {
                    // Setting sign_scale to 4 for the two digits of 25 asks for more places than
                    // there are digits. The writer fills the gap after the point with zeros.
                    PackedDecimal d = Bcd("25");
                    d.sign_scale = 4;  // 0.0025
                    w.PutDecimal(d);
                  },
                  "0.0025"},
        ValueCase{"Date", kDate, [](auto& w) { w.PutDate(DayCount(2011, 3, 15)); }, "20110315"},
        ValueCase{"DateDayOne", kDate, [](auto& w) { w.PutDate(1); }, "00010101"},
        ValueCase{"DateDayCountZero", kDate, [](auto& w) { w.PutDate(0); }, "00000000"},
        ValueCase{"TimeLastMillisecond", kTime, [](auto& w) { w.PutTime(86399999); }, "23:59:59999"},
        ValueCase{"TimeMorning", kTime, [](auto& w) { w.PutTime(((9 * 60 + 5) * 60 + 3) * 1000 + 250); },
                  "09:05:03250"},
        ValueCase{"DateTimeAtMidnight", kDateTime, [](auto& w) { w.PutDateTime(Ms(2011, 3, 15)); },
                  "20110315"},
        ValueCase{"DateTimeAfternoon", kDateTime,
                  [](auto& w) { w.PutDateTime(Ms(2011, 3, 15, 14, 30)); }, "20110315T14:30:00000"},
        ValueCase{"DateTimeLastMillisecond", kDateTime,
                  [](auto& w) { w.PutDateTime(Ms(1999, 12, 31, 23, 59, 59, 999)); },
                  "19991231T23:59:59999"},
        ValueCase{"TimeStampAtMidnight", kStamp,
                  [](auto& w) { w.PutTimeStamp({.year = 2011, .month = 3, .day = 15}); }, "20110315"},
        ValueCase{"TimeStamp", kStamp,
                  [](auto& w) {
                    // Unset fields such as minute count as zero, the year 987 is padded to four
                    // digits, and the fraction 21 follows the seconds as "021".
                    w.PutTimeStamp({.year = 987, .month = 6, .day = 5, .hour = 4, .second = 3, .fraction = 21});
                  },
                  "09870605T04:00:03021"},
        ValueCase{"EveryEscape", kText, [](auto& w) { w.PutText("\t\n\r\"&'<>\\"); },
                  "&#009;&#010;&#013;&quot;&amp;&apos;&lt;&gt;&#092;"},
        ValueCase{"ZeroBytesDroppedOtherBytesKept", kText,
                  [](auto& w) { w.PutText("\0a\x01\0b\xE9\x7F\0"s); }, "a\x01" "b\xE9\x7F"},
        ValueCase{"WideText", kWide, [](auto& w) { w.PutWideText(u"caf\u00e9 <\u20ac>"); },
                  "caf&#233; &lt;&#8364;&gt;"},
        ValueCase{"WideTextBeyondThePlane", kWide, [](auto& w) { w.PutWideText(u"\U0001F600\xD800!"); },
                  "&#128512;&#65533;!"},
        ValueCase{"Base64", kBlob, [](auto& w) { w.PutBytes("foobar\xff\x00"s); }, "Zm9vYmFy/wA="},
        ValueCase{"Base64Tail", kBlob, [](auto& w) { w.PutBytes("f"); }, "Zg=="},
        ValueCase{"Base64LongerThanOneChunk", kBlob,
                  [](auto& w) {
                    // 1,200 bytes. Each six-byte "foobar" encodes to eight characters with no
                    // padding, so the expected text is 200 copies of "Zm9vYmFy".
                    std::string value;
                    for (int i = 0; i < 200; ++i) value += "foobar";
                    w.PutBytes(value);
                  },
                  [] {
                    std::string encoded;
                    for (int i = 0; i < 200; ++i) encoded += "Zm9vYmFy";
                    return encoded;
                  }()},
        ValueCase{"MemoWithWindowsLineEnds", kBlob, [](auto& w) { w.PutBytes("one\r\ntwo"); },
                  "one&#013;&#010;two",
                  {{"SUBTYPE", kTypeAttributeString, "Text"s}}},
        ValueCase{"LongTextEscapedInPieces", kText, [](auto& w) { w.PutText(std::string(5000, '<') + "\0\xE9"s); },
                  [] {
                    // Each of the 5,000 '<' grows to four bytes. The zero byte is dropped and 0xE9
                    // passes through unchanged.
                    std::string escaped;
                    for (int i = 0; i < 5000; ++i) escaped += "&lt;";
                    return escaped + "\xE9";
                  }()},
        ValueCase{"WideMemo", kBlob, [](auto& w) { w.PutWideText(u"\u00e9"); }, "&#233;",
                  {{"SUBTYPE", kTypeAttributeString, "WideText"s}}}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// The exact name RowState would clash with the RowState attribute a ROW may carry, so that
// AddColumn throws at once.
TEST(DataPacketWriter, RefusesARowStateColumnBeforeWritingAnything) {
  DataPacketWriter writer(2);
  writer.AddColumn("rowstate", kInt32, 0);  // only the exact name is refused
  try {
    writer.AddColumn("RowState", kInt32, 0);
    FAIL() << "no exception";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Operation not applicable.");
  }
}

// A type without a "fieldtype" name fails only when the packet is finished, so that the caller has
// already created the output file; the rows before are taken without complaint.
TEST(DataPacketWriter, RefusesTypesWithoutANameOnlyAtFinish) {
  // Four codes have no fieldtype name: an 8-byte unsigned, a 10-byte float, a TypeClass cast from
  // 40, and an integer array.
  const std::uint32_t kNoName[] = {MakeTypeCode(TypeClass::kUnsigned, 8),
                                   MakeTypeCode(TypeClass::kFloat, 10),
                                   MakeTypeCode(static_cast<TypeClass>(40), 4),
                                   MakeTypeCode(TypeClass::kInteger, 4, kTypeArray)};
  for (std::uint32_t type_code : kNoName) {
    SCOPED_TRACE(type_code);
    DataPacketWriter writer(2);
    writer.AddColumn("A", kInt32, 0);
    writer.AddColumn("B", type_code, 0);
    writer.EndAttributes();
    writer.BeginRow();
    writer.PutInteger(1);
    // Column B takes PutFloat whatever its code, and nothing is refused until Finish.
    writer.PutFloat(2.5);
    try {
      writer.Finish();
      FAIL() << "no exception";
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), "Fieldtype not supported for XML.");
    }
  }
  // The same check covers a dataset attribute whose type code has no name.
  DataPacketWriter writer(0);
  writer.AddDatasetAttribute("ODD", MakeTypeCode(TypeClass::kUnsigned, 8), std::int64_t{1});
  try {
    writer.Finish();
    FAIL() << "no exception for a PARAM";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Fieldtype not supported for XML.");
  }
}

struct MisuseCase {
  const char* name;
  std::function<void(DataPacketWriter&)> calls;
  const char* message_part;
};

class Misuse : public ::testing::TestWithParam<MisuseCase> {};

// Finish runs after the case's calls so that errors found only there, such as a short last row,
// surface too. The message need only contain message_part.
TEST_P(Misuse, ThrowsAClearError) {
  DataPacketWriter writer(2);
  try {
    GetParam().calls(writer);
    writer.Finish();
    FAIL() << "no exception";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message_part), std::string::npos)
        << error.what();
  }
}

// Declares both of the two columns the Misuse writer expects, so BeginRow is allowed afterwards.
void TwoColumns(DataPacketWriter& w) {
  w.AddColumn("NUM", kInt32, 0);
  w.AddColumn("TXT", kText, 0);
}

INSTANTIATE_TEST_SUITE_P(
    DataPacketWriter, Misuse,
    ::testing::Values(
        MisuseCase{"WrongValueCall",
                   [](auto& w) {
                     TwoColumns(w);
                     w.BeginRow();
                     w.PutText("1");
                   },
                   "column \"NUM\": PutText does not fit a column of type \"i4\""},
        MisuseCase{"RowTooShortAtTheNextRow",
                   [](auto& w) {
                     TwoColumns(w);
                     w.BeginRow();
                     w.PutInteger(1);
                     // A short row is caught when the next row begins, and the message counts the
                     // values it did get.
                     w.BeginRow();
                   },
                   "1 of 2 values"},
        MisuseCase{"RowTooShortAtFinish",
                   [](auto& w) {
                     TwoColumns(w);
                     w.BeginRow();
                   },
                   "0 of 2 values"},
        MisuseCase{"ValueWithoutARow",
                   [](auto& w) {
                     TwoColumns(w);
                     w.BeginRow();
                     w.PutInteger(1);
                     w.PutText("a");
                     // After two values the row is full, so a third Put has no open row.
                     w.PutNull();
                   },
                   "PutNull without an open row"},
        MisuseCase{"TooManyColumns",
                   [](auto& w) {
                     TwoColumns(w);
                     // A third column exceeds the count of 2 given to the constructor.
                     w.AddColumn("X", kInt32, 0);
                   },
                   "AddColumn for column 3 of a packet of 2"},
        MisuseCase{"RowsBeforeAllColumns",
                   [](auto& w) {
                     w.AddColumn("A", kInt32, 0);
                     // Only one of the two promised columns exists when the row begins.
                     w.BeginRow();
                   },
                   "BeginRow after 1 of 2 columns"},
        MisuseCase{"FieldAttributeAfterTheColumns",
                   [](auto& w) {
                     TwoColumns(w);
                     w.EndAttributes();
                     // After EndAttributes no column is open to receive a field attribute.
                     w.AddFieldAttribute("WIDTH", kTypeInt16, std::int64_t{1});
                   },
                   "without a column"},
        MisuseCase{
            "AttributeValueOfTheWrongKind",
            [](auto& w) {
              TwoColumns(w);
              // The attribute attaches to TXT, the last column, and its integer code does not
              // match a string value.
              w.AddFieldAttribute("WIDTH", kTypeInt16, "wide"s);
            },
            "attribute \"WIDTH\" of column \"TXT\" has type code 0x00010002 but a string value"},
        MisuseCase{"EmptyColumnName", [](auto& w) { w.AddColumn("", kInt32, 0); },
                   "column 1 has no name"},
        MisuseCase{"IntegerTooWide",
                   [](auto& w) {
                     w.AddColumn("S", kI2, 0);
                     // The writer expects two columns, so a second one is declared before BeginRow
                     // is allowed.
                     w.AddColumn("T", kText, 0);
                     w.BeginRow();
                     // 70,000 needs more than 16 bits, unlike 65,535, which ValueForms accepts for
                     // the same 2-byte code.
                     w.PutInteger(70000);
                   },
                   "column \"S\": the value 70000 does not fit into 2 bytes"},
        MisuseCase{"NegativeDayCount",
                   [](auto& w) {
                     w.AddColumn("D", kDate, 0);
                     w.AddColumn("T", kText, 0);
                     w.BeginRow();
                     w.PutDate(-1);
                   },
                   "column \"D\": the day count -1 lies before 1 January of year 1"},
        MisuseCase{"TimeBeyondTheDay",
                   [](auto& w) {
                     w.AddColumn("T", kTime, 0);
                     w.AddColumn("U", kText, 0);
                     w.BeginRow();
                     // 86,400,000 ms is one full day, one past the last valid millisecond.
                     w.PutTime(86400000);
                   },
                   "column \"T\": the time 86400000 ms lies outside a day"},
        MisuseCase{"DateTimeNotANumber",
                   [](auto& w) {
                     w.AddColumn("T", kDateTime, 0);
                     w.AddColumn("U", kText, 0);
                     w.BeginRow();
                     w.PutDateTime(std::nan(""));
                   },
                   "is not a valid time"},
        MisuseCase{"DecimalNibbleAboveNine",
                   [](auto& w) {
                     w.AddColumn("D", kBcd, 0);
                     w.AddColumn("U", kText, 0);
                     w.BeginRow();
                     PackedDecimal d = PackedDecimal::FromText("12");
                     // Digits are counted from 1, two per byte with the high nibble first, so
                     // setting the low nibble of byte 0 to 0xC puts 12 into digit 2.
                     d.nibbles[0] = 0x1C;
                     w.PutDecimal(d);
                   },
                   "column \"D\": packed decimal: digit 2 holds the nibble 12"}),
    [](const ::testing::TestParamInfo<MisuseCase>& info) { return std::string(info.param.name); });

// Under a multi-byte ANSI code page a lead byte renames the column, and its trail byte is never
// escaped even when it equals "\" (0x5C, the second byte of U+30BD in code page 932).
TEST(DataPacketWriter, StepsOverMultiByteCharacters) {
  auto cp932 = platform::CodePage::Open("windows-932");
  ASSERT_FALSE(cp932->IsSingleByte());
  // The code page given here decides which bytes begin two-byte characters.
  DataPacketWriter writer(2, *cp932);
  writer.AddColumn("NAME", kText, 0);
  writer.AddColumn(
      "\x83\x5C"
      "X",
      kText, 0);
  writer.BeginRow();
  // The 0x5C after 0x83 is a trail byte and is kept as is, but the lone backslash after it is
  // escaped. The final 0x83 has nothing after it and is written unchanged.
  writer.PutText("\x83\x5C\\<\x83");
  // The zero byte after the lead byte is dropped, and the lead byte stays.
  writer.PutText("\x83\0!"s);
  const std::string packet = Finished(writer);
  // A name that holds a lead byte does not get the underscore attrname of RenamedColumns; "xF1" is
  // what the writer produces for this one.
  EXPECT_NE(packet.find("<FIELD fieldname=\"\x83\x5CX\" attrname=\"xF1\" fieldtype=\"string\"/>"),
            std::string::npos)
      << packet;
  EXPECT_NE(packet.find("<ROW NAME=\"\x83\x5C&#092;&lt;\x83\" xF1=\"\x83!\"/>"), std::string::npos)
      << packet;
}

// Text is escaped eight plain bytes at a time; a special byte, a zero byte or a multi-byte
// character must be handled wherever it falls, inside a group of eight or across two.
TEST(DataPacketWriter, EscapesWhereverTheSpecialByteFalls) {
  const std::string plain = "abcdefghijklmnopqrstu";  // 21 bytes: two groups and a tail
  const struct {
    std::string byte;
    std::string written;
  } kSpecials[] = {{"\t", "&#009;"}, {"\n", "&#010;"}, {"\r", "&#013;"}, {"\"", "&quot;"},
                   {"&", "&amp;"},   {"'", "&apos;"},  {"<", "&lt;"},    {">", "&gt;"},
                   {"\\", "&#092;"}, {"\0"s, ""},      {"\xE9", "\xE9"}, {"\x01", "\x01"}};
  for (const auto& special : kSpecials) {
    // Positions 0 to 20 place the byte at the start, middle and end of each group of eight and in
    // the five-byte tail.
    for (std::size_t at = 0; at < plain.size(); ++at) {
      DataPacketWriter writer(1);
      writer.AddColumn("T", kText, 0);
      writer.EndAttributes();
      writer.BeginRow();
      std::string text = plain;
      // For the "\0"s entry this inserts exactly one zero byte, since the std::string literal
      // keeps it.
      text.replace(at, 1, special.byte);
      writer.PutText(text);
      std::string expected = plain;
      // For the zero byte the replacement is empty, so the expected text is one byte shorter.
      expected.replace(at, 1, special.written);
      ASSERT_EQ(Between(Finished(writer), "<ROW T=\"", "\"/>"), expected)
          << "byte " << static_cast<int>(static_cast<unsigned char>(special.byte[0])) << " at "
          << at;
    }
  }
}

// Code page 932: "\x83\x5C" is one character whose trail byte equals "\"; it stays as it is at
// every position, also when the pair straddles two groups of eight.
TEST(DataPacketWriter, KeepsMultiByteCharactersWhereverTheyFall) {
  auto cp932 = platform::CodePage::Open("windows-932");
  const std::string plain = "abcdefghijklmnopq";
  // Keeping at + 1 below the size keeps the pair inside the 17 bytes. At 7 and 15 the pair
  // straddles two groups.
  for (std::size_t at = 0; at + 1 < plain.size(); ++at) {
    DataPacketWriter writer(1, *cp932);
    writer.AddColumn("T", kText, 0);
    writer.EndAttributes();
    writer.BeginRow();
    std::string text = plain;
    text.replace(at, 2, "\x83\x5C");
    // The trailing lone backslash must still be escaped; only the trail byte is exempt.
    writer.PutText(text + "\\");
    ASSERT_EQ(Between(Finished(writer), "<ROW T=\"", "\"/>"), text + "&#092;") << "at " << at;
  }
}

// A strict XML parser takes every packet without repeated attribute names.
TEST(DataPacketWriter, PacketsAreWellFormedXml) {
  // Six mapped columns: a fixed-length string, an autoincrement, a memo, a graphic, bytes and a
  // BCD.
  DataPacketWriter writer(6);
  AddMappedColumn(writer, "MY TITLE",
                  MapField({.type = dbf::ftString, .size = 40, .fixed_length = true}));
  AddMappedColumn(writer, "ID", MapField({.type = dbf::ftAutoInc}));
  AddMappedColumn(writer, "NOTE", MapField({.type = dbf::ftMemo, .size = 10}));
  AddMappedColumn(writer, "PIC", MapField({.type = dbf::ftGraphic}));
  AddMappedColumn(writer, "CODE", MapField({.type = dbf::ftBytes, .size = 4}));
  AddMappedColumn(writer, "COST", MapField({.type = dbf::ftBCD, .precision = 8, .scale = 2}));
  // The attribute attaches to COST, the last column added.
  writer.AddFieldAttribute("ORIGIN", kTypeAttributeString, "a\"b"s);
  writer.AddDatasetAttribute("DEFAULT_ORDER", kTypeUInt32Array, std::vector<std::int64_t>{2});
  writer.AddDatasetAttribute("SOURCE", kTypeAttributeString, "x&y"s);
  writer.AddDatasetAttribute("LCID", kTypeInt32, std::int64_t{1033});
  writer.EndAttributes();
  for (int row = 0; row < 3; ++row) {
    writer.BeginRow();
    writer.PutText("<\"Quoted\" & 'apostrophed'>\t\\");
    writer.PutInteger(row);
    // Row 1's NOTE is null and must be missing; the other rows hold text with CR LF.
    row == 1 ? writer.PutNull() : writer.PutBytes("line\r\nline");
    writer.PutBytes("\x89PNG\r\n\x1a\n");
    writer.PutBytes("\x01\x02\x03\x04");
    writer.PutDecimal(PackedDecimal::FromText("-123456.78"));
  }
  test_support::TempFolder folder;
  const auto path = folder / "packet.xml";
  test_support::WriteAll(path, Finished(writer));
  // The parser must also read the escaped values back as they were put.
  test_support::WriteAll(folder / "check.py", R"(import sys, xml.dom.minidom
rows = xml.dom.minidom.parse(sys.argv[1]).getElementsByTagName("ROW")
assert len(rows) == 3
title = rows[0].getAttribute("MY_TITLE")
assert title == "<\"Quoted\" & 'apostrophed'>\t\\", repr(title)
assert rows[0].getAttribute("NOTE") == "line\r\nline"
assert not rows[1].hasAttribute("NOTE")
assert rows[2].getAttribute("COST") == "-123456.78"
)");
  // The two paths are passed to the shell inside single quotes.
  const std::string command =
      "python3 '" + (folder / "check.py").string() + "' '" + path.string() + "'";
  // Exit status 0 means the parse and every assert passed; otherwise the packet text is printed.
  EXPECT_EQ(std::system(command.c_str()), 0) << test_support::ReadAll(path);
}

}  // namespace
}  // namespace shelvex::packet
