// Tables as other programs write them, from their bytes to the attribute text of the packet: the
// forms of values that those programs store, and the header layouts they use.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/table_export.h"
#include "platform/error.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/temp_folder.h"

namespace shelvex::exporting {
namespace {

// The part of `xml` between `open` and `close`.
std::string Between(const std::string& xml, const std::string& open, const std::string& close) {
  const std::size_t start = xml.find(open);
  // A missing open tag gives a marker text instead of an exception, so a failed comparison shows
  // what was absent.
  if (start == std::string::npos) return "(no " + open + ")";
  const std::size_t end = xml.find(close, start + open.size());
  // If close is missing, end is npos and the wrapped count makes substr take the rest of xml.
  return xml.substr(start + open.size(), end - start - open.size());
}

class OtherWriters : public ::testing::Test {
 protected:
  std::filesystem::path Table() const { return data_ / "t.dbf"; }
  std::string Export() {
    // The export reads t.dbf by name from data_, so each test writes its table there under that
    // name.
    ExportTableToXml(data_.Dir(), "t.dbf", (out_ / "t.xml").string());
    return test_support::ReadAll(out_ / "t.xml");
  }
  std::string Rows() { return Between(Export(), "<ROWDATA>", "</ROWDATA>"); }
  // The message of the export's failure, "" when it succeeds.
  std::string ExportError() {
    // Each call runs the export again, so a table patched after a failure is read afresh.
    try {
      Export();
    } catch (const Error& error) {
      return error.what();
    }
    return "";
  }

  test_support::TempFolder data_;
  test_support::TempFolder out_;
};

TEST_F(OtherWriters, Dbase7TimeStampsArePlainDoubles) {
  {
    // Each table is built inside its own block, so the writer is gone before the export opens the
    // file.
    test_support::DbfWriter writer(Table(), test_support::DbfFlavor::kDbase7, {{"TS", '@'}});
    // From a table that dBase wrote: 2000-08-16 17:21:41.310.
    writer.Raw(0, std::string("\x42\xCC\xB2\x0E\x03\x40\xDF\x00", 8)).EndRecord();
    writer.EndRecord();  // eight zero bytes: no value
    // A value at midnight is written as the date alone, without a time part. The first row shows
    // the full form, with the milliseconds right after the seconds.
    writer.DateTime(0, 1601, 1, 1, 0, 0, 0, 0).EndRecord();
  }
  EXPECT_EQ(Rows(), "<ROW TS=\"20000816T17:21:41310\"/><ROW/><ROW TS=\"16010101\"/>");
}

TEST_F(OtherWriters, NullableFieldsWithoutNullFlagsReadAsStored) {
  {
    test_support::DbfWriter writer(Table(), test_support::DbfFlavor::kVisualFoxPro,
                                   {{"A1", 'C', 6}, {"A2", 'C', 4}, {"A3", 'C', 5}});
    writer.Text(0, "Zofia").Text(1, "ab").Text(2, "abc").EndRecord();
    writer.EndRecord();
  }
  // Flagged nullable, and a varchar, as one writer does it, but with no _NullFlags field: nothing
  // is null and the varchar has no length byte.
  test_support::PatchFile(Table(), 32 + 18, "\x02");
  test_support::PatchFile(Table(), 64 + 18, "\x02");
  test_support::PatchFile(Table(), 96 + 11, "V");
  // A3 keeps its trailing blanks, as the whole stored width of the varchar, while the character
  // fields are trimmed. The empty record still gives all three attributes, none of them null.
  EXPECT_EQ(Rows(),
            "<ROW A1=\"Zofia\" A2=\"ab\" A3=\"abc  \"/>"
            "<ROW A1=\"\" A2=\"\" A3=\"     \"/>");
}

TEST_F(OtherWriters, DosTextConvertsAsWindowsConvertsIt) {
  struct Case {
    std::uint8_t driver;
    std::string stored;
    std::string ansi;  // windows-1252
  };
  // 0xE6 is the micro sign, 0xAA of 852 the not sign, DEL stays DEL.
  const Case cases[] = {
      {0x01, "5 \xE6m\x7F", "5 \xB5m\x7F"},    // 437
      {0x00, "\xE6\x1A\x1C", "\xB5\x1A\x1C"},  // no driver: the OEM code page, 437
      {0x24, "\xE6", "\xB5"},                  // 860
      {0x67, "\xE6", "\xB5"},                  // 861
      {0x6C, "\xE6", "\xB5"},                  // 863
      {0x08, "\xE6", "\xB5"},                  // 865
      {0x64, "\xAA\x7F", "\xAC\x7F"},          // 852
      {0x02, "\x7F\x82", "\x7F\xE9"},          // 850
      {0x68, "\x7F\xA0", "\x7F\xE1"},          // 895, built on 437
  };
  for (const Case& c : cases) {
    // The trace names the driver byte of the failing case, since all nine cases share one test.
    SCOPED_TRACE(static_cast<int>(c.driver));
    {
      test_support::DbfWriter writer(Table(), test_support::DbfFlavor::kDbase4, {{"T", 'C', 8}},
                                     {.language_driver = c.driver});
      writer.Text(0, c.stored).EndRecord();
    }
    EXPECT_EQ(Rows(), "<ROW T=\"" + c.ansi + "\"/>");
  }
}

TEST_F(OtherWriters, BinaryCharacterFieldsKeepTheirBytes) {
  {
    test_support::DbfWriter writer(
        Table(), test_support::DbfFlavor::kVisualFoxPro,
        {{"CODE", 'C', 2, 0, 0x04}, {"NAME", 'C', 2}, {"VCODE", 'V', 3, 0, 0x04}},
        {.language_driver = 0x01});
    // Flag 0x04 on CODE and VCODE keeps their bytes as stored. NAME holds the same two bytes as
    // CODE and is converted from 437 to windows-1252.
    writer.Text(0, "\x82\x81").Text(1, "\x82\x81").Text(2, "\x9C").EndRecord();
  }
  EXPECT_EQ(Rows(), "<ROW CODE=\"\x82\x81\" NAME=\"\xE9\xFC\" VCODE=\"\x9C\"/>");
}

TEST_F(OtherWriters, CurrencyIsTheNearestDouble) {
  {
    test_support::DbfWriter writer(Table(), test_support::DbfFlavor::kVisualFoxPro,
                                   {{"PRICE", 'Y'}});
    // Ten-thousandths, little-endian: 9007199254740995, above 2^53, and -123456.
    writer.Raw(0, std::string("\x03\x00\x00\x00\x00\x00\x20\x00", 8)).EndRecord();
    writer.Raw(0, std::string("\xC0\x1D\xFE\xFF\xFF\xFF\xFF\xFF", 8)).EndRecord();
    writer.EndRecord();
  }
  // Stored values are ten-thousandths: 9007199254740995 / 10000 gives 900719925474.0995, and
  // -123456 / 10000 gives -12.3456. The empty record reads as 0 and is not left out.
  EXPECT_EQ(Rows(),
            "<ROW PRICE=\"900719925474.0995\"/><ROW PRICE=\"-12.3456\"/><ROW PRICE=\"0\"/>");
}

TEST_F(OtherWriters, NumbersHaveNoBinaryNoise) {
  {
    test_support::DbfWriter writer(Table(), test_support::DbfFlavor::kVisualFoxPro,
                                   {{"N", 'N', 10, 2}, {"B", 'B'}});
    for (const char* text : {"8.05", "99.99", "7.00", "12.50", "0.10"})
      writer.Text(0, text).Number(1, 1e20).EndRecord();
    writer.Text(0, "-1234.56").Number(1, 1.0 / 3).EndRecord();
  }
  // Numbers are written in their shortest form: "7.00" becomes 7, "12.50" becomes 12.5 and "0.10"
  // becomes 0.1. The double 1e20 becomes 1e+20, and 1/3 is written with enough digits to read back
  // the same double.
  EXPECT_EQ(Rows(),
            "<ROW N=\"8.05\" B=\"1e+20\"/><ROW N=\"99.99\" B=\"1e+20\"/><ROW N=\"7\" B=\"1e+20\"/>"
            "<ROW N=\"12.5\" B=\"1e+20\"/><ROW N=\"0.1\" B=\"1e+20\"/>"
            "<ROW N=\"-1234.56\" B=\"0.3333333333333333\"/>");
}

TEST_F(OtherWriters, NamesMadeAlikeForXmlStayApart) {
  {
    test_support::DbfWriter writer(
        Table(), test_support::DbfFlavor::kDbase3,
        {{"A B", 'C', 1}, {"A/B", 'C', 1}, {"A_B", 'C', 1}, {"A&B", 'C', 1}});
    writer.Text(0, "1").Text(1, "2").Text(2, "3").Text(3, "4").EndRecord();
  }
  const std::string xml = Export();
  // All four names become A_B, and the later ones get _1, _2 and _3 in field order. fieldname is
  // written whenever it differs from attrname, including for the third field, whose own name A_B
  // was taken.
  EXPECT_EQ(Between(xml, "<FIELDS>", "</FIELDS>"),
            "<FIELD fieldname=\"A B\" attrname=\"A_B\" fieldtype=\"string\" WIDTH=\"1\"/>"
            "<FIELD fieldname=\"A/B\" attrname=\"A_B_1\" fieldtype=\"string\" WIDTH=\"1\"/>"
            "<FIELD fieldname=\"A_B\" attrname=\"A_B_2\" fieldtype=\"string\" WIDTH=\"1\"/>"
            "<FIELD fieldname=\"A&amp;B\" attrname=\"A_B_3\" fieldtype=\"string\" WIDTH=\"1\"/>");
  EXPECT_EQ(Between(xml, "<ROWDATA>", "</ROWDATA>"),
            "<ROW A_B=\"1\" A_B_1=\"2\" A_B_2=\"3\" A_B_3=\"4\"/>");
}

TEST_F(OtherWriters, LongCharacterFieldsOfVisualFoxProUseTheDecimalsByte) {
  // 300 is 1 * 256 + 44, so the length byte holds 44 and the decimals byte holds 1.
  const std::string name(300, 'n');
  {
    // The writer keeps the high byte of 300 in the decimals byte, as the folder table of another
    // program does.
    test_support::DbfWriter writer(Table(), test_support::DbfFlavor::kVisualFoxPro,
                                   {{"NAME", 'C', 300}, {"ID", 'C', 4}});
    writer.Text(0, name).Text(1, "F0A6").EndRecord();
  }
  EXPECT_EQ(Rows(), "<ROW NAME=\"" + name + "\" ID=\"F0A6\"/>");
}

TEST_F(OtherWriters, FieldsThatDoNotFillTheRecordAreRefused) {
  {
    test_support::DbfWriter writer(Table(), test_support::DbfFlavor::kDbase3,
                                   {{"A", 'C', 3}, {"B", 'C', 3}});
    writer.Text(0, "abc").Text(1, "def").EndRecord();
  }
  // Bytes 10-11 of the header give the record length. One deletion byte plus 3 + 3 makes 7.
  test_support::PatchFile(Table(), 10, "\x08");  // a record of 8 bytes; the fields take 7
  EXPECT_EQ(ExportError(), "t.dbf: the fields take only 7 of the 8 bytes of a record");
  // A decimals byte that could be a length's high byte, but neither reading fills the record.
  test_support::PatchFile(Table(), 32 + 17, "\x01");
  EXPECT_EQ(ExportError(), "t.dbf: the fields take only 7 of the 8 bytes of a record");
}

TEST_F(OtherWriters, RecordLengthOneShortIsTakenFromTheFields) {
  {
    test_support::DbfWriter writer(Table(), test_support::DbfFlavor::kDbase3,
                                   {{"A", 'C', 3}, {"B", 'C', 3}});
    // The first record is written with EndRecord(true) and does not appear in the rows below.
    writer.Text(0, "abc").Text(1, "def").EndRecord(true);
    writer.Text(0, "ghi").Text(1, "jkl").EndRecord();
  }
  // Records of 7 bytes, as the file's size bears out, under a header that says 6.
  test_support::PatchFile(Table(), 10, "\x06");
  // Read with 6-byte records, the second record would start one byte early and its fields would be
  // shifted.
  EXPECT_EQ(Rows(), "<ROW A=\"ghi\" B=\"jkl\"/>");
}

TEST_F(OtherWriters, FieldListEndedByLineFeed) {
  {
    test_support::DbfWriter writer(Table(), test_support::DbfFlavor::kDbase3,
                                   {{"ROOM", 'C', 4}, {"USE", 'C', 3}});
    writer.Text(0, "A101").Text(1, "Lab").EndRecord();
  }
  // The terminator after the two descriptors normally sits at 32 + 2 * 32 = 96. A line feed there
  // still ends the field list.
  test_support::PatchFile(Table(), 32 + 2 * 32, "\x0A");
  EXPECT_EQ(Rows(), "<ROW ROOM=\"A101\" USE=\"Lab\"/>");
}

TEST_F(OtherWriters, FieldKindsOfOtherFamiliesReadByTheirLetter) {
  {
    // These type letters belong to other families, yet in a dBase III table they are read by
    // letter alone.
    test_support::DbfWriter writer(Table(), test_support::DbfFlavor::kDbase3,
                                   {{"PRICE", 'Y'}, {"WHEN", 'T'}, {"N", 'I'}, {"D", 'B', 8}});
    writer.Number(0, 12.5).DateTime(1, 2011, 3, 15, 14, 30, 0, 250).Integer(2, -5);
    writer.Number(3, 0.25).EndRecord();
  }
  EXPECT_EQ(Rows(), "<ROW PRICE=\"12.5\" WHEN=\"20110315T14:30:00250\" N=\"-5\" D=\"0.25\"/>");

  {
    test_support::DbfWriter writer(Table(), test_support::DbfFlavor::kVisualFoxPro,
                                   {{"O", 'O'}, {"TS", '@'}});
    writer.Number(0, -2.5).DateTime(1, 2000, 8, 16, 17, 21, 41, 310).EndRecord();
  }
  EXPECT_EQ(Rows(), "<ROW O=\"-2.5\" TS=\"20000816T17:21:41310\"/>");
}

TEST_F(OtherWriters, DateFieldOfTenBytesHoldsItsDateInTheFirstEight) {
  {
    test_support::DbfWriter writer(Table(), test_support::DbfFlavor::kDbase3,
                                   {{"TESTDATE", 'D', 10}});
    // The last two of the ten bytes are blanks, and the empty record below gives no attribute.
    writer.Raw(0, "20180101  ").EndRecord();
    writer.EndRecord();
  }
  EXPECT_EQ(Rows(), "<ROW TESTDATE=\"20180101\"/><ROW/>");
}

TEST_F(OtherWriters, VisualFoxProHeaderWithoutRoomForTheBacklinkIsRefused) {
  {
    test_support::DbfWriter writer(Table(), test_support::DbfFlavor::kVisualFoxPro,
                                   {{"A", 'C', 3}});
    writer.Text(0, "abc").EndRecord();
  }
  // 65 is the 32-byte header, one 32-byte descriptor and the one-byte terminator. A Visual FoxPro
  // header needs 263 more bytes after that.
  test_support::PatchFile(Table(), 8,
                          std::string("\x41\x00", 2));  // 65: the field list and its terminator
  EXPECT_EQ(ExportError(),
            "t.dbf: the header length 65 leaves no room for the 263-byte backlink after the field "
            "descriptors");
  // The refused export leaves no output file behind.
  EXPECT_FALSE(std::filesystem::exists(out_ / "t.xml"));
}

TEST_F(OtherWriters, DbaseTwoTables) {
  // Version 2, two records (one deleted), records of 1 + 8 + 6 + 1 bytes, then 16-byte
  // descriptors (name, type, length, address, decimals) and the terminator; records start after
  // the 521-byte header.
  std::string table(521, '\0');
  table.replace(0, 8, std::string("\x02\x03\x00\x0C\x1F\x54\x10\x00", 8));
  table.replace(8, 16, std::string("ZIP:CODE\0\0\0C\x08\x00\x00\x00", 16));
  table.replace(24, 16, std::string("PRICE\0\0\0\0\0\0N\x06\x00\x00\x02", 16));
  table.replace(40, 16, std::string("OK\0\0\0\0\0\0\0\0\0L\x01\x00\x00\x00", 16));
  // The terminator follows three 16-byte descriptors: 8 + 3 * 16 = 56.
  table[56] = '\x0D';
  // Each record is 16 bytes and starts with its deletion flag, a blank or "*". The record marked
  // "*" gives no row.
  table += " 90260-    8.05T";
  table += "*11111     1.00F";
  // "?" in the logical field gives no OK attribute in this row.
  table += " LAWNDALE 12.50?";
  // The 0x1A byte ends the data.
  table += '\x1A';
  test_support::WriteAll(Table(), table);
  const std::string xml = Export();
  // Only ZIP:CODE keeps a fieldname, because the colon was changed in its attrname. PRICE and OK
  // stand as they are.
  EXPECT_EQ(Between(xml, "<FIELDS>", "</FIELDS>"),
            "<FIELD fieldname=\"ZIP:CODE\" attrname=\"ZIP_CODE\" fieldtype=\"string\" WIDTH=\"8\"/>"
            "<FIELD attrname=\"PRICE\" fieldtype=\"r8\"/><FIELD attrname=\"OK\" "
            "fieldtype=\"boolean\"/>");
  EXPECT_EQ(Between(xml, "<ROWDATA>", "</ROWDATA>"),
            "<ROW ZIP_CODE=\"90260-\" PRICE=\"8.05\" OK=\"TRUE\"/>"
            "<ROW ZIP_CODE=\"LAWNDALE\" PRICE=\"12.5\"/>");
  EXPECT_EQ(Between(xml, "<PARAMS", "/>"), "");  // no language driver, so no LCID
}

}  // namespace
}  // namespace shelvex::exporting
