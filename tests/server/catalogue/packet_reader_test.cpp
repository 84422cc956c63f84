// The server's packet reader on packets written by hand (the bytes the client's writer produces,
// and the liberties it takes with XML) and by the client's own writer.

#include "server/catalogue/packet_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "export/field_mapping.h"
#include "packet/data_packet_writer.h"
#include "platform/error.h"
#include "tests/support/catalogue_values.h"
#include "tests/support/temp_folder.h"

namespace shelvex::host::catalogue {
namespace {

// The prolog ends in two spaces, so every packet built on it puts whitespace between the XML
// declaration and <DATAPACKET>, and each test that reads one expects the reader to pass over it.
constexpr std::string_view kProlog = "<?xml version=\"1.0\" standalone=\"yes\"?>  ";

// Opens a PacketReader on the file, copies its metadata out when asked, then calls Next until it
// returns false and keeps a copy of each row. Any Error thrown by the constructor or by Next
// reaches the caller unchanged, which the damaged-packet test relies on.
std::vector<std::vector<Value>> ReadRows(const std::filesystem::path& path,
                                         std::string_view code_page = "windows-1252",
                                         PacketMetadata* metadata = nullptr) {
  PacketReader reader(path, code_page);
  // The metadata is copied before any call to Next, yet the tests find it filled in, so the column
  // list is parsed when the reader is constructed.
  if (metadata != nullptr) *metadata = reader.metadata();
  std::vector<std::vector<Value>> rows;
  // One vector is reused for every call and each row is copied out of it. The empty third row must
  // still come back as all nulls after a full second row, so Next has to reset every position, not
  // only the ones a ROW names.
  std::vector<Value> values;
  while (reader.Next(values)) rows.push_back(values);
  return rows;
}

TEST(PacketReader, ReadsEveryValueFormWrittenByHand) {
  test_support::TempFolder folder;
  // Bytes as the client writes them: one line, repeated UNIQUE_KEY attributes on PARAMS, a raw
  // control byte and a windows-1252 "é" (0xE9) in values, references for TAB, CR, LF and "\",
  // attributes of a row in another order than the columns, and a renamed column.
  const std::string packet =
      std::string(kProlog) +
      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"ID\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>"
      "<FIELD fieldname=\"MY FIELD\" attrname=\"MY_FIELD\" fieldtype=\"string\" WIDTH=\"30\"/>"
      "<FIELD attrname=\"SMALL\" fieldtype=\"i2\"/>"
      "<FIELD attrname=\"FLAG\" fieldtype=\"boolean\"/>"
      "<FIELD attrname=\"PRICE\" fieldtype=\"r8\"/>"
      "<FIELD attrname=\"AMOUNT\" fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"8\"/>"
      "<FIELD attrname=\"ADDED\" fieldtype=\"date\"/>"
      "<FIELD attrname=\"AT\" fieldtype=\"time\"/>"
      "<FIELD attrname=\"STAMP\" fieldtype=\"dateTime\"/>"
      "<FIELD attrname=\"SQLSTAMP\" fieldtype=\"SQLdateTime\"/>"
      "<FIELD attrname=\"NOTES\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
      "<FIELD attrname=\"PIC\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
      "<FIELD attrname=\"WIDE\" fieldtype=\"string.uni\" WIDTH=\"10\"/>"
      "</FIELDS><PARAMS DEFAULT_ORDER=\"1\" PRIMARY_KEY=\"1\" UNIQUE_KEY=\"1\" "
      "UNIQUE_KEY=\"16386 32771\" LCID=\"1033\"/></METADATA><ROWDATA>"
      "<ROW MY_FIELD=\"Caf\xE9 &amp; &quot;Co&quot; &apos;x&apos; &lt;b&gt; a&#092;b\x01\x1F\" "
      "ID=\"7\" SMALL=\"-5\" FLAG=\"TRUE\" PRICE=\"12.5\" AMOUNT=\"-3.00\" ADDED=\"20110315\" "
      "AT=\"09:05:03250\" STAMP=\"20110315T14:30:00000\" SQLSTAMP=\"20240229\" "
      "NOTES=\"line&#013;&#010;two&#009;tab\" PIC=\"AAEC/w==\" WIDE=\"&#233;t&#233; &#8364;\"/>"
      "<ROW ID=\"8\" FLAG=\"FALSE\" PRICE=\"1e+20\" ADDED=\"00000000\" MY_FIELD=\"\" "
      "RowState=\"4\" UNKNOWN=\"ignored\"/>"
      "<ROW/>"
      "</ROWDATA></DATAPACKET>";
  // The hand-written packet has three rows. In the second, RowState and UNKNOWN match no column,
  // several columns are left out, MY_FIELD is empty and ADDED is all zeros. The third row has no
  // attributes at all.
  test_support::WriteAll(folder / "library.xml", packet);

  PacketMetadata metadata;
  const auto rows = ReadRows(folder / "library.xml", "windows-1252", &metadata);
  // Thirteen FIELD elements give thirteen columns, kept in FIELD order and not in the order a ROW
  // lists its attributes.
  ASSERT_EQ(metadata.columns.size(), 13u);
  // When a FIELD has both names, `name` comes from attrname and `field_name` from fieldname, so
  // the space in "MY FIELD" survives only in field_name.
  EXPECT_EQ(metadata.columns[1].name, "MY_FIELD");
  EXPECT_EQ(metadata.columns[1].field_name, "MY FIELD");
  EXPECT_EQ(metadata.columns[1].width, 30);
  EXPECT_TRUE(metadata.columns[0].read_only);
  EXPECT_EQ(metadata.columns[5].decimals, 2);
  // Both bin.hex columns are told apart by SUBTYPE: "Text" becomes kText and "Binary" becomes
  // kBytes.
  EXPECT_EQ(metadata.columns[10].kind, ValueKind::kText);
  EXPECT_EQ(metadata.columns[11].kind, ValueKind::kBytes);
  // PARAMS carries UNIQUE_KEY twice, and the count of two shows that the second does not overwrite
  // the first in metadata.attributes.
  int unique_keys = 0;
  for (const auto& attribute : metadata.attributes) unique_keys += attribute.name == "UNIQUE_KEY";
  EXPECT_EQ(unique_keys, 2);
  // PRIMARY_KEY="1" names a column counting from 1 and comes back as the zero-based index 0, the
  // ID column.
  EXPECT_EQ(metadata.PrimaryKey(), std::vector<std::size_t>{0});
  // The lookup goes by field_name, since "my field" holds a space that the attrname lacks, and it
  // ignores case.
  EXPECT_EQ(metadata.FindColumn("my field"), 1u);

  ASSERT_EQ(rows.size(), 3u);
  // Values come back in column order even though the ROW lists MY_FIELD first. The entity and
  // character references are decoded, the raw bytes 0x01 and 0x1F are kept, and the windows-1252
  // byte 0xE9 becomes UTF-8.
  const std::vector<Value> first = {
      Value::Integer(7),
      Value::Text("Caf\u00E9 & \"Co\" 'x' <b> a\\b\x01\x1F"),
      Value::Integer(-5),
      Value::Boolean(true),
      Value::Float(12.5),
      Value::Decimal("-3.00"),
      Value::Date({2011, 3, 15}),
      Value::Time(9 * 3600000 + 5 * 60000 + 3250),
      Value::DateTime({2011, 3, 15}, 14 * 3600000 + 30 * 60000),
      Value::DateTime({2024, 2, 29}, 0),
      Value::Text("line\r\ntwo\ttab"),
      Value::Bytes(std::string("\x00\x01\x02\xFF", 4)),
      Value::Text("\u00E9t\u00E9 \u20AC"),
  };
  EXPECT_EQ(rows[0], first);
  // Columns the ROW does not name stay as default (null) Values. MY_FIELD="" gives empty text
  // rather than null, "1e+20" parses as a float, and "00000000" is accepted as the date 0/0/0.
  std::vector<Value> second(13);
  second[0] = Value::Integer(8);
  second[1] = Value::Text("");
  second[3] = Value::Boolean(false);
  second[4] = Value::Float(1e20);
  second[6] = Value::Date({0, 0, 0});
  EXPECT_EQ(rows[1], second);
  // A <ROW/> with no attributes still counts as a row, and all thirteen of its values are null.
  EXPECT_EQ(rows[2], std::vector<Value>(13));
}

TEST(PacketReader, ReadsTextInTheGivenCodePage) {
  test_support::TempFolder folder;
  test_support::WriteAll(folder / "t.xml",
                         std::string(kProlog) +
                             "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                             "<FIELD attrname=\"T\" fieldtype=\"string\" WIDTH=\"9\"/>"
                             "</FIELDS><PARAMS/></METADATA><ROWDATA>"
                             "<ROW T=\"\xCA\xED\xE8\xE3\xE0\"/></ROWDATA></DATAPACKET>");
  // Only the code page argument differs between the two reads, so the same five bytes become
  // Cyrillic under windows-1251 and accented Latin under windows-1252.
  EXPECT_EQ(ReadRows(folder / "t.xml", "windows-1251")[0][0].text, "Книга");
  EXPECT_EQ(ReadRows(folder / "t.xml", "windows-1252")[0][0].text, "Êíèãà");
}

// Every value form as the client's writer puts it, read back as what went in.
TEST(PacketReader, ReadsBackWhatTheClientsWriterWrote) {
  using namespace shelvex::dbf;
  using namespace shelvex::exporting;
  using namespace shelvex::packet;
  test_support::TempFolder folder;
  // The 12 matches the twelve columns added below and the twelve values put into each row.
  DataPacketWriter writer(12);
  AddMappedColumn(writer, "ID", MapField({.type = ftAutoInc}));
  // A name with a space and parentheses cannot be an XML attribute name; the check on field_name
  // below shows it comes back whole.
  AddMappedColumn(writer, "TITLE (MAIN)", MapField({.type = ftString, .size = 60}));
  AddMappedColumn(writer, "WORD", MapField({.type = ftWord}));
  AddMappedColumn(writer, "BIG", MapField({.type = ftLargeint}));
  AddMappedColumn(writer, "OK", MapField({.type = ftBoolean}));
  AddMappedColumn(writer, "PRICE", MapField({.type = ftCurrency}));
  AddMappedColumn(writer, "AMOUNT", MapField({.type = ftBCD, .precision = 8, .scale = 2}));
  AddMappedColumn(writer, "ADDED", MapField({.type = ftDate}));
  AddMappedColumn(writer, "AT", MapField({.type = ftTime}));
  AddMappedColumn(writer, "STAMP", MapField({.type = ftDateTime}));
  AddMappedColumn(writer, "NOTES", MapField({.type = ftMemo}));
  AddMappedColumn(writer, "PIC", MapField({.type = ftBlob}));
  writer.AddDatasetAttribute("PRIMARY_KEY", kTypeUInt32Array, std::vector<std::int64_t>{1});
  writer.AddDatasetAttribute("UNIQUE_KEY", kTypeUInt32Array, std::vector<std::int64_t>{1});
  // UNIQUE_KEY is added twice, as in the hand-written packet.
  writer.AddDatasetAttribute("UNIQUE_KEY", kTypeUInt32Array, std::vector<std::int64_t>{2 | 0x4000});
  // All columns and dataset attributes come before EndAttributes, and the rows only after it.
  writer.EndAttributes();
  // Holds the 255 bytes 1 through 255. Zero is left out, as the comment further down explains.
  const std::string every_byte = [] {
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
  }();
  // Day 733,000, counting 1 January of year 1 as day 1, is 20 November 2007.
  writer.BeginRow();
  writer.PutInteger(1);
  writer.PutText(every_byte);
  writer.PutInteger(65535);
  // This is -2^53 - 1, the first value below -2^53, which a double cannot hold exactly, so reading
  // it back unchanged shows the integer never passes through floating point.
  writer.PutInteger(-9007199254740993LL);
  writer.PutBoolean(true);
  // 0.1 has no exact binary form, so comparing equal shows the written text parses back to the
  // same double.
  writer.PutFloat(0.1);
  // The leading zeros are not kept: reading back gives "-1234.50", with both places of the scale.
  writer.PutDecimal(PackedDecimal::FromText("-001234.50"));
  writer.PutDate(733000);
  // 86399999 ms is 23:59:59.999, the last millisecond of a day.
  writer.PutTime(86399999);
  // Day 733000 in milliseconds plus 3723004 ms, which is 1 h 2 min 3 s 4 ms (3600000 + 120000 +
  // 3000 + 4), so it reads back as that date and that time of day.
  writer.PutDateTime(733000.0 * 86400000 + 3723004);
  // Holds CR, LF, TAB, both quotes, <, >, & and backslash, each of which the writer has to escape
  // or write as a reference.
  writer.PutText("a\r\nb\tc\"d'e<f>g&h\\i");
  writer.PutBytes(every_byte);
  writer.BeginRow();
  writer.PutInteger(2);
  // The second row is the ID followed by eleven nulls, and only the ID comes back non-null.
  for (int i = 1; i < 12; ++i) writer.PutNull();
  const PacketBuffer packet = writer.Finish();
  test_support::WriteAll(folder / "library.xml", packet.view());

  PacketMetadata metadata;
  const auto rows = ReadRows(folder / "library.xml", "windows-1252", &metadata);
  EXPECT_EQ(metadata.columns[1].field_name, "TITLE (MAIN)");
  ASSERT_EQ(rows.size(), 2u);
  // The zero byte is the one byte a text value cannot carry; every other arrives, in UTF-8.
  std::string every_byte_utf8;
  // Builds what the reader should return for bytes 1 to 255 read as windows-1252 and encoded as
  // UTF-8: one byte below 0x80, two below 0x800 and three otherwise. For example 0xE9 becomes C3
  // A9. Every code point involved is below 0x10000, so three bytes are enough.
  for (int b = 1; b < 256; ++b) {
    // windows-1252 puts these characters at 0x80-0x9F (the five holes map to themselves).
    static const char16_t kHigh[32] = {
        0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021, 0x2C6,  0x2030, 0x160,
        0x2039, 0x152,  0x8D,   0x17D,  0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
    // Only 0x80 to 0x9F are looked up in the table; every other byte is its own code point.
    const char32_t c = b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char32_t>(b);
    if (c < 0x80) {
      every_byte_utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      every_byte_utf8 += static_cast<char>(0xC0 | (c >> 6));
      every_byte_utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      every_byte_utf8 += static_cast<char>(0xE0 | (c >> 12));
      every_byte_utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      every_byte_utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  const std::vector<Value> first = {
      Value::Integer(1),
      Value::Text(every_byte_utf8),
      Value::Integer(-1),  // an ftWord column is "i2": 65535 reads back as -1
      Value::Integer(-9007199254740993LL),
      Value::Boolean(true),
      Value::Float(0.1),
      Value::Decimal("-1234.50"),
      Value::Date({2007, 11, 20}),
      Value::Time(86399999),
      Value::DateTime({2007, 11, 20}, 3723004),
      Value::Text("a\r\nb\tc\"d'e<f>g&h\\i"),
      Value::Bytes(every_byte),
  };
  EXPECT_EQ(rows[0], first);
  std::vector<Value> second(12);
  second[0] = Value::Integer(2);
  EXPECT_EQ(rows[1], second);
}

// A value far larger than the reader's window, split across reads.
TEST(PacketReader, ReadsARowLargerThanItsBuffer) {
  test_support::TempFolder folder;
  std::string memo, expected;
  // Appends "wordN&amp; " until the memo passes 9,000,000 bytes, and builds in step the decoded
  // text the reader should return. With a reference every few bytes, a boundary between reads can
  // fall inside one, and it must still decode to "&".
  for (int i = 0; memo.size() < 9'000'000; ++i) {
    memo += "word" + std::to_string(i) + "&amp; ";
    expected += "word" + std::to_string(i) + "& ";
  }
  test_support::WriteAll(folder / "big.xml",
                         std::string(kProlog) +
                             "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                             "<FIELD attrname=\"N\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
                             "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW N=\"" +
                             memo + "\"/><ROW N=\"x\"/></ROWDATA></DATAPACKET>");
  const auto rows = ReadRows(folder / "big.xml");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].text, expected);
  EXPECT_EQ(rows[1][0].text, "x");
}

TEST(PacketReader, RefusesDamagedPacketsWithAMessageNamingTheFile) {
  // A valid packet up to <ROWDATA>, with an i4 column N and a date column D; most cases append
  // damaged rows to it.
  const std::string head = std::string(kProlog) +
                           "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                           "<FIELD attrname=\"N\" fieldtype=\"i4\"/><FIELD attrname=\"D\" "
                           "fieldtype=\"date\"/></FIELDS><PARAMS/></METADATA><ROWDATA>";
  // Only the start of each message is compared, so messages ending "at byte" may go on with an
  // offset that is not checked.
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"", "library.xml: the file is empty"},
      {"<html>not a packet</html>", "library.xml: no <ROWDATA> in the file"},
      {head + "<ROW N=\"1\"/><ROW N=\"2", "library.xml: the file ends inside row 2"},
      {head + "<ROW N=\"1\"/>", "library.xml: the file ends after row 1, before </ROWDATA>"},
      {head + "<ROW N=\"1\"/></ROWDATA>", "library.xml: after the rows: expected </DATAPACKET>"},
      {head + "<ROW N=\"x1\"/></ROWDATA></DATAPACKET>",
       "library.xml: row 1, column N: \"x1\" is not a value of type \"i4\""},
      {head + "<ROW D=\"20110231\"/></ROWDATA></DATAPACKET>",
       "library.xml: row 1, column D: \"20110231\" is not a value of type \"date\""},
      {head + "<ROW N=1/></ROWDATA></DATAPACKET>",
       "library.xml: row 1, attribute N: the value is not quoted"},
      {head + "<ITEM N=\"1\"/></ROWDATA></DATAPACKET>",
       "library.xml: after row 0: expected <ROW or </ROWDATA> at byte"},
      {head + "</ROWDATA></DATAPACKET>garbage",
       "library.xml: unexpected bytes after </DATAPACKET>"},
      {std::string(kProlog) + "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"N\"/></FIELDS>"
                              "</METADATA><ROWDATA></ROWDATA></DATAPACKET>",
       "library.xml: column 1 has no \"fieldtype\""},
      {std::string(kProlog) + "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"N\"</FIELDS>"
                              "</METADATA><ROWDATA></ROWDATA></DATAPACKET>",
       "library.xml: the column list is damaged at byte"},
  };
  for (const auto& c : cases) {
    test_support::TempFolder folder;
    test_support::WriteAll(folder / "library.xml", c.bytes);
    try {
      // If ReadRows returns, no error was raised and the case fails. An exception other than Error
      // escapes the loop and fails the test as well.
      ReadRows(folder / "library.xml");
      ADD_FAILURE() << "no error for: " << c.bytes.substr(0, 200);
    } catch (const Error& error) {
      // The extra output shows the packet from the rows onward when it is longer than head, and
      // the whole packet otherwise.
      EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()), c.message)
          << "packet: " << c.bytes.substr(head.size() < c.bytes.size() ? head.size() : 0);
    }
  }
}

TEST(PacketReader, ReadsAnEmptyTable) {
  test_support::TempFolder folder;
  // Both the paired and the self-closed ROWDATA must give zero rows and raise no error.
  for (const std::string rows : {"<ROWDATA></ROWDATA>", "<ROWDATA/>"}) {
    test_support::WriteAll(folder / "e.xml",
                           std::string(kProlog) +
                               "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                               "<FIELD attrname=\"N\" fieldtype=\"i4\"/></FIELDS><PARAMS/>"
                               "</METADATA>" +
                               rows + "</DATAPACKET>");
    EXPECT_TRUE(ReadRows(folder / "e.xml").empty()) << rows;
  }
}

}  // namespace
}  // namespace shelvex::host::catalogue
