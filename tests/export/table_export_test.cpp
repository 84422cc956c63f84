/*
 * Drives ExportTableToXml end to end: tests write or copy dBase tables, memo files and MDX index
 * images into one temporary folder, export into a second one, and inspect the XML text and the
 * cat.txt list written beside it. The checks cover the one-line packet layout, escaping of
 * real-world data, keys and row order taken from unique and descending index tags, the category
 * list made for a library.xml export, progress reports, and failures that must leave no output
 * behind. Row and CountOf pick the XML apart by plain string search rather than by parsing it.
 */
#include "export/table_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tests/support/access_rights.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/index_writer.h"
#include "tests/support/temp_folder.h"

namespace shelvex::exporting {
namespace {

namespace fs = std::filesystem;

// The exact start of every packet, including the two spaces between the declaration and
// <DATAPACKET>.
constexpr char kProlog[] =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\">";

// The text between the n-th "<ROW" (0-based) and its "/>".
std::string Row(const std::string& xml, int n) {
  // Searching resumes one past "<ROWDATA>", so that tag, which itself begins with "<ROW", is never
  // taken as a row; the result keeps the closing "/>", and asking for a row past the last one
  // gives an empty string.
  std::size_t at = xml.find("<ROWDATA>");
  for (int i = 0; i <= n; ++i) {
    at = xml.find("<ROW", at + 1);
    if (at == std::string::npos) return {};
  }
  return xml.substr(at, xml.find("/>", at) + 2 - at);
}

// Counts non-overlapping occurrences: each search resumes after the whole match, so "<ROW " in
// "<ROW <ROW " counts 2.
int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size()))
    ++count;
  return count;
}

class TableExport : public ::testing::Test {
 protected:
  // The table is read from data_ and the packet written into out_, then the whole output is read
  // back from disk.
  std::string Export(const std::string& table, const std::string& output_name = "out.xml") {
    ExportTableToXml(data_.Dir(), table, (out_ / output_name).string());
    return test_support::ReadAll(out_ / output_name);
  }

  // A catalogue table with one CATEGORY value per record.
  void WriteCatalogue(const std::vector<std::string>& categories,
                      const char* category_field = "CATEGORY") {
    // Writes book.dbf in dBase III form with TITLE (character, 20), always "t", and the category
    // column (character, 15); the column name is a parameter so tests can rename it or change its
    // case.
    test_support::DbfWriter table(data_ / "book.dbf", test_support::DbfFlavor::kDbase3,
                                  {{"TITLE", 'C', 20}, {category_field, 'C', 15}});
    for (const std::string& category : categories) {
      table.Text(0, "t").Text(1, category);
      table.EndRecord();
    }
  }

  // Tables and outputs live in separate folders, so a cat.txt found in out_ can only have come
  // from the export.
  test_support::TempFolder data_;
  test_support::TempFolder out_;
};

TEST_F(TableExport, EveryRealWorldTableExportsAsOneLine) {
  struct Case {
    const char* table;
    const char* memo;
    int rows;
  };
  // Each fixture is paired with its memo file (.dbt or .fpt) when it has one, and with the number
  // of records it holds.
  const Case cases[] = {{"dbase_03.dbf", nullptr, 14},
                        {"dbase_83.dbf", "dbase_83.dbt", 67},
                        {"dbase_8b.dbf", "dbase_8b.dbt", 10},
                        {"dbase_30.dbf", "dbase_30.fpt", 34},
                        {"dbase_f5.dbf", "dbase_f5.fpt", 975}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // Fixtures accumulate in data_ across iterations, and each export goes to the same out.xml.
    shelvex::test_support::CopyRealWorldFixture(c.table, data_.path());
    if (c.memo != nullptr) shelvex::test_support::CopyRealWorldFixture(c.memo, data_.path());

    const std::string xml = Export(c.table);

    EXPECT_THAT(xml, testing::StartsWith(kProlog));
    EXPECT_THAT(xml, testing::EndsWith("</ROWDATA></DATAPACKET>"));
    // Line breaks inside memo text are written as &#013;&#010;, so the packet holds no raw CR or
    // LF.
    EXPECT_EQ(xml.find_first_of("\r\n"), std::string::npos);
    // A row with no attributes is written as "<ROW/>", so both forms are counted to reach the
    // record count.
    EXPECT_EQ(CountOf(xml, "<ROW ") + CountOf(xml, "<ROW/>"), c.rows);
  }
}

TEST_F(TableExport, RecordsReadByAnotherProgramAppearAsItGivesThem) {
  shelvex::test_support::CopyRealWorldFixture("dbase_83.dbf", data_.path());
  shelvex::test_support::CopyRealWorldFixture("dbase_83.dbt", data_.path());

  const std::string xml = Export("dbase_83.dbf");

  // The first record shows the value formats: numbers without trailing zeros (PRICE 0, WEIGHT
  // 5.51), logicals as TRUE and FALSE, and memo text inline with CR LF as character references.
  EXPECT_EQ(Row(xml, 0),
            "<ROW ID=\"87\" CATCOUNT=\"2\" AGRPCOUNT=\"0\" PGRPCOUNT=\"0\" ORDER=\"87\" CODE=\"1\" "
            "NAME=\"Assorted Petits Fours\" THUMBNAIL=\"graphics/00000001/t_1.jpg\" "
            "IMAGE=\"graphics/00000001/1.jpg\" PRICE=\"0\" COST=\"0\" DESC=\"Our Original "
            "assortment...a little "
            "taste of heaven for everyone.  Let us&#013;&#010;select a special assortment of our "
            "chocolate and "
            "pastel favorites for you.&#013;&#010;Each petit four is its own special hand "
            "decorated creation. "
            "Multi-layers of&#013;&#010;moist cake with combinations of specialty fillings create "
            "memorable "
            "cake&#013;&#010;confections. Varietes include; Luscious Lemon, Strawberry Hearts, "
            "White&#013;&#010;Chocolate, Mocha Bean, Roasted Almond, Triple Chocolate, Chocolate "
            "Hazelnut,&#013;&#010;Grand Orange, Plum Squares, Milk chocolate squares, and "
            "Raspberry Blanc.\" "
            "WEIGHT=\"5.51\" TAXABLE=\"TRUE\" ACTIVE=\"TRUE\"/>");
  const std::string tenth = Row(xml, 9);
  EXPECT_THAT(tenth,
              testing::StartsWith(
                  "<ROW ID=\"34\" CATCOUNT=\"1\" AGRPCOUNT=\"0\" PGRPCOUNT=\"0\" ORDER=\"34\" "
                  "CODE=\"AB01\" NAME=\"Apricot Brandy Fruitcake\""));
  EXPECT_THAT(
      tenth, testing::HasSubstr(
                 "PRICE=\"37.95\" COST=\"37.95\" DESC=\"Once tasted you will understand why we won "
                 "The&#013;&#010;Boston Herald&apos;s Fruitcake Taste-off."));
  // Quotes and apostrophes inside attribute values come out as &quot; and &apos;.
  EXPECT_THAT(tenth, testing::HasSubstr("judge &quot;It&apos;s a lip Smacker!&quot;"));
  EXPECT_THAT(tenth,
              testing::HasSubstr("(3lbs. 4oz)\" WEIGHT=\"0\" TAXABLE=\"FALSE\" ACTIVE=\"TRUE\"/>"));
}

TEST_F(TableExport, CatalogueGetsItsCategoriesSortedWithoutCaseDuplicates) {
  // Of "Fiction" and "fiction" the first spelling stays; the blank values " " and "" are dropped;
  // " Poetry" keeps its leading space and sorts first because a space orders before letters. Every
  // line, the last included, ends in CR LF.
  WriteCatalogue({"Fiction", "fiction", "History", " ", "", "Art", " Poetry"});

  // The list is written because the output is named library.xml; the cases in
  // CategoryFileOnlyForACatalogueWithCategories show that other names give none.
  Export("book.dbf", "library.xml");

  EXPECT_EQ(test_support::ReadAll(out_ / "cat.txt"), " Poetry\r\nArt\r\nFiction\r\nHistory\r\n");
}

// The rows go out sorted by the key, but of two categories that differ only in case the one first
// in the file stays, as when the table is read from its first record for the list.
TEST_F(TableExport, SortedCatalogueKeepsTheCategoryFirstInTheFile) {
  {
    test_support::DbfWriter table(data_ / "book.dbf", test_support::DbfFlavor::kDbase4,
                                  {{"ID", 'N', 5}, {"CATEGORY", 'C', 15}});
    // In file order "fiction" (ID 2) comes before "Fiction" (ID 1), while the unique ID tag puts
    // ID 1 first among the rows.
    table.Number(0, 2).Text(1, "fiction").EndRecord();
    table.Number(0, 1).Text(1, "Fiction").EndRecord();
  }
  // Each BuildMdx entry gives a tag name, a key expression and the unique and descending flags.
  shelvex::test_support::WriteIndexImage(
      data_ / "BOOK.MDX", shelvex::test_support::BuildMdx({{"ID", "ID", /*unique=*/true}}));

  const std::string xml = Export("book.dbf", "library.xml");

  EXPECT_THAT(Row(xml, 0), testing::StartsWith("<ROW ID=\"1\""));
  EXPECT_EQ(test_support::ReadAll(out_ / "cat.txt"), "fiction\r\n");
}

TEST_F(TableExport, CategoryFileOnlyForACatalogueWithCategories) {
  struct Case {
    const char* label;
    std::vector<std::string> categories;
    const char* field;
    const char* output;
  };
  // Each case misses one condition for the list: an output named exactly library.xml, a column
  // called CATEGORY, and at least one non-blank category.
  const Case cases[] = {
      {"the name test is case-sensitive", {"Art"}, "CATEGORY", "Library.xml"},
      {"another table", {"Art"}, "CATEGORY", "loan.xml"},
      {"no category field", {"Art"}, "GENRE", "library.xml"},
      {"only empty categories", {"", " ", ""}, "CATEGORY", "library.xml"},
      {"no records", {}, "CATEGORY", "library.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Removing cat.txt first means each case judges only its own export.
    fs::remove(out_ / "cat.txt");
    WriteCatalogue(c.categories, c.field);

    Export("book.dbf", c.output);

    EXPECT_TRUE(fs::exists(out_ / c.output));
    EXPECT_FALSE(fs::exists(out_ / "cat.txt"));
  }
}

TEST_F(TableExport, CategoryFieldIsFoundWhateverItsCase) {
  // The column is named "Category" here and the list is still made, so the column-name match
  // ignores case while the output-name match does not.
  WriteCatalogue({"Travel"}, "Category");
  Export("book.dbf", "library.xml");
  EXPECT_EQ(test_support::ReadAll(out_ / "cat.txt"), "Travel\r\n");
}

TEST_F(TableExport, EmptyTableGivesEmptyRowData) {
  WriteCatalogue({});
  const std::string xml = Export("book.dbf");
  // With no records and no index the packet still carries full METADATA, an empty <PARAMS/> and an
  // empty ROWDATA.
  EXPECT_EQ(xml,
            std::string(kProlog) +
                "<METADATA><FIELDS><FIELD attrname=\"TITLE\" fieldtype=\"string\" WIDTH=\"20\"/>"
                "<FIELD attrname=\"CATEGORY\" fieldtype=\"string\" "
                "WIDTH=\"15\"/></FIELDS><PARAMS/></METADATA>"
                "<ROWDATA></ROWDATA></DATAPACKET>");
}

TEST_F(TableExport, UniqueAndDescendingTagsDecideKeysAndRowOrder) {
  {
    test_support::DbfWriter table(data_ / "book.dbf", test_support::DbfFlavor::kDbase4,
                                  {{"ID", 'N', 5}, {"TITLE", 'C', 10}, {"CODE", 'C', 4}});
    const struct {
      int id;
      const char* title;
      const char* code;
    } rows[] = {{2, "b", "x2"}, {7, "a", "x7"}, {4, "c", "x4"}};
    for (const auto& row : rows) {
      table.Number(0, row.id).Text(1, row.title).Text(2, row.code);
      table.EndRecord();
    }
  }
  // TITLE is not unique, so it yields no key; IDDOWN is unique and descending on ID, and CODE is
  // unique on UPPER(CODE).
  shelvex::test_support::WriteIndexImage(
      data_ / "BOOK.MDX",
      shelvex::test_support::BuildMdx({{"TITLE", "TITLE"},
                                       {"IDDOWN", "ID", /*unique=*/true, /*descending=*/true},
                                       {"CODE", "UPPER(CODE)", /*unique=*/true}}));

  const std::string xml = Export("book.dbf");

  // ID is column 1 (descending: 0x8000), CODE column 3 (case-insensitive: 0x4000).
  EXPECT_THAT(xml, testing::HasSubstr(
                       "<PARAMS DEFAULT_ORDER=\"32769\" PRIMARY_KEY=\"32769\" UNIQUE_KEY=\"32769\" "
                       "UNIQUE_KEY=\"16387\"/>"));
  // Rows follow IDDOWN, giving IDs 7, 4, 2 rather than the file order 2, 7, 4 or the TITLE order
  // 7, 2, 4; 32769 is 32768 + 1 and 16387 is 16384 + 3, with IDDOWN serving as default order,
  // primary key and first unique key.
  EXPECT_THAT(Row(xml, 0), testing::StartsWith("<ROW ID=\"7\""));
  EXPECT_THAT(Row(xml, 1), testing::StartsWith("<ROW ID=\"4\""));
  EXPECT_THAT(Row(xml, 2), testing::StartsWith("<ROW ID=\"2\""));
}

TEST_F(TableExport, ProgressEndsWithEveryRecordDone) {
  // 5000 records are enough to pass the first report, which comes after 4096 records.
  WriteCatalogue(std::vector<std::string>(5000, "Art"));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;
  ExportTableToXml(
      data_.Dir(), "book.dbf", (out_ / "out.xml").string(),
      [&](std::uint32_t done, std::uint32_t total) { calls.emplace_back(done, total); });
  ASSERT_GE(calls.size(), 2u);
  // The first report comes at 4096 records and the last carries done equal to total, 5000 of 5000.
  EXPECT_EQ(calls.front(), std::make_pair(4096u, 5000u));
  EXPECT_EQ(calls.back(), std::make_pair(5000u, 5000u));
}

TEST_F(TableExport, DamagedIndexLeavesTheTableWithoutKeys) {
  WriteCatalogue({"Art", "Zoo"});
  // Bytes that are no index at all make the export ignore book.mdx rather than fail.
  shelvex::test_support::WriteAll(data_ / "book.mdx", "this is no index file at all");

  const std::string xml = Export("book.dbf");

  // Without keys PARAMS is empty, and both records are still exported.
  EXPECT_THAT(xml, testing::HasSubstr("<PARAMS/>"));
  EXPECT_EQ(CountOf(xml, "<ROW "), 2);
}

TEST_F(TableExport, AutoIncrementColumnIsReadOnly) {
  {
    // '+' is the dBase 7 autoincrement type, which maps to i4 with readonly and SUBTYPE Autoinc.
    test_support::DbfWriter table(data_ / "loans.dbf", test_support::DbfFlavor::kDbase7,
                                  {{"ID", '+'}, {"NOTE", 'C', 8}});
    table.Integer(0, 1).Text(1, "first");
    table.EndRecord();
  }
  const std::string xml = Export("loans.dbf");
  EXPECT_THAT(
      xml, testing::HasSubstr(
               "<FIELD attrname=\"ID\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>"));
  EXPECT_THAT(xml, testing::HasSubstr("<ROW ID=\"1\" NOTE=\"first\"/>"));
}

TEST_F(TableExport, ReadOnlyTableIsExported) {
  WriteCatalogue({"Art"});
  // Only read permissions are left on the table, so the export must manage without write access to
  // it.
  fs::permissions(data_ / "book.dbf",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  shelvex::test_support::ObeyFilePermissions obey;
  EXPECT_EQ(CountOf(Export("book.dbf"), "<ROW "), 1);
}

TEST_F(TableExport, FailuresBeforeTheXmlLeaveNoFile) {
  struct Case {
    const char* label;
    const char* table;
    const char* message;
  };
  {
    // A column named RowState makes the export fail with "Operation not applicable." before any
    // XML is written.
    test_support::DbfWriter table(data_ / "odd.dbf", test_support::DbfFlavor::kDbase3,
                                  {{"RowState", 'C', 3}});
    table.EndRecord();
  }
  {
    test_support::DbfWriter table(data_ / "cut.dbf", test_support::DbfFlavor::kDbase3,
                                  {{"TITLE", 'C', 20}});
    // Twelve records are written, so the header counts 12.
    for (int i = 0; i < 12; ++i) table.Text(0, "t").EndRecord();
  }
  // Cut after the third record: the header (bytes 8 and 9 give its length, 10 and 11 the record's)
  // still says 12.
  std::string cut = test_support::ReadAll(data_ / "cut.dbf");
  const auto byte = [&cut](int at) { return static_cast<unsigned char>(cut[at]); };
  // Keeps the header length plus three record lengths, both read little-endian: for this dBase III
  // table with one 20-character field the header is 32 + 32 + 1 = 65 bytes and a record 1 + 20 =
  // 21, so 65 + 3 * 21 = 128 bytes remain.
  cut.resize(byte(8) + 256u * byte(9) + 3u * (byte(10) + 256u * byte(11)));
  shelvex::test_support::WriteAll(data_ / "cut.dbf", cut);
  const Case cases[] = {
      {"a missing table", "missing.dbf", "missing.dbf"},
      {"a column the packet cannot carry", "odd.dbf", "Operation not applicable."},
      {"a table cut short", "cut.dbf",
       "cut.dbf: the header promises 12 records but the file holds only 3"},
  };
  // Each failure must stop the export before library.xml or cat.txt exists.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      Export(c.table, "library.xml");
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      // The missing-table message only has to contain the file name.
      EXPECT_THAT(error.what(), testing::HasSubstr(c.message));
    }
    EXPECT_FALSE(fs::exists(out_ / "library.xml"));
    EXPECT_FALSE(fs::exists(out_ / "cat.txt"));
  }
}

TEST_F(TableExport, AProgressReportThatThrowsEndsTheExportWithoutAFile) {
  WriteCatalogue(std::vector<std::string>(5000, "Art"));
  // A type of its own, so EXPECT_THROW shows that the callback's exception leaves ExportTableToXml
  // unchanged rather than as an Error.
  struct Stop {};
  EXPECT_THROW(ExportTableToXml(data_.Dir(), "book.dbf", (out_ / "library.xml").string(),
                                [](std::uint32_t, std::uint32_t) { throw Stop(); }),
               Stop);
  EXPECT_FALSE(fs::exists(out_ / "library.xml"));
  EXPECT_FALSE(fs::exists(out_ / "cat.txt"));
}

TEST_F(TableExport, UnwritableOutputIsAnError) {
  WriteCatalogue({"Art"});
  // The output's parent folder does not exist, so writing the file fails with IoError.
  EXPECT_THROW(
      ExportTableToXml(data_.Dir(), "book.dbf", (out_ / "no-such-folder" / "library.xml").string()),
      IoError);
}

}  // namespace
}  // namespace shelvex::exporting
