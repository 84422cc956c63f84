// A table's language driver: the character set its text is converted from, and the locale it
// reports.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "dbf/dbf_table.h"
#include "dbf/language_driver.h"
#include "platform/code_page.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/temp_folder.h"

namespace shelvex::dbf {
namespace {

// One language driver case: the same stored bytes go into a text, a memo and a binary field; ansi
// is what the two text fields must read as, and lcid is the locale the table must report.
struct CharsetCase {
  const char* label;
  test_support::DbfFlavor flavor;
  std::uint8_t driver;
  const char* driver_name;  // level 7 header
  std::string stored;       // bytes in the table
  std::string ansi;         // the same text in windows-1252
  std::optional<std::uint32_t> lcid;
};

// Lets gtest print a case by its label instead of its raw byte strings.
void PrintTo(const CharsetCase& c, std::ostream* out) { *out << c.label; }

// Each case names its driver by header byte, or for dBase 7 also by name. In Dbase7ByteWins the
// byte and name conflict, and the expected text and locale match the byte alone, as in
// Windows1252.
const CharsetCase kCharsetCases[] = {
    {"NoDriverIsOem437", test_support::DbfFlavor::kDbase4, 0x00, "", "\x82t\x82", "\xE9t\xE9",
     std::nullopt},
    {"UnknownDriverIsOem437", test_support::DbfFlavor::kDbase4, 0xEE, "", "\x82", "\xE9",
     std::nullopt},
    {"Dos437", test_support::DbfFlavor::kDbase4, 0x01, "", "\x81\x9C", "\xFC\xA3", 1033},
    {"Dos850", test_support::DbfFlavor::kDbase4, 0x02, "", "\x82\x9C\xD0", "\xE9\xA3\xF0", 1033},
    {"Dos852Czech", test_support::DbfFlavor::kDbase4, 0x1F, "", "\xE7\xA7\x9F", "\x9A\x9E?", 1029},
    {"Dos866Russian", test_support::DbfFlavor::kDbase4, 0x26, "", "\x80", "?", 1049},
    {"Dos865Danish", test_support::DbfFlavor::kDbase4, 0x08, "", "\x9B", "\xF8", 1030},
    {"Windows1252", test_support::DbfFlavor::kDbase4, 0x03, "", "\x81\xE9\x80", "\x81\xE9\x80",
     1033},
    {"CurrentAnsi", test_support::DbfFlavor::kDbase4, 0x57, "", "\xE9", "\xE9", 1033},
    {"Windows1250", test_support::DbfFlavor::kDbase4, 0xC8, "", "\x9A\xE8", "\x9A?", 1029},
    {"Windows1251", test_support::DbfFlavor::kDbase4, 0xC9, "", "\xC0", "?", 1049},
    {"Kamenicky", test_support::DbfFlavor::kDbase4, 0x68, "", "\x80\xA0\x82\x9B", "?\xE1\xE9\x8A",
     1029},
    {"Mazovia", test_support::DbfFlavor::kDbase4, 0x69, "", "\x86\xA2\x82", "?\xF3\xE9", 1045},
    {"ShiftJis", test_support::DbfFlavor::kVisualFoxPro, 0x13, "", "A\x82\xA0", "A?", 1041},
    {"MacRoman", test_support::DbfFlavor::kDbase4, 0x04, "", "\x8E", "\xE9", 1033},
    {"Dbase7ByName", test_support::DbfFlavor::kDbase7, 0x00, "DB850DE0", "\x82", "\xE9", 1031},
    {"Dbase7WindowsByName", test_support::DbfFlavor::kDbase7, 0x00, "DBWINUS0", "\x82", "\x82",
     1033},
    {"Dbase7UnknownName", test_support::DbfFlavor::kDbase7, 0x00, "XYZ", "\x82", "\xE9",
     std::nullopt},
    {"Dbase7ByteWins", test_support::DbfFlavor::kDbase7, 0x03, "DB850DE0", "\x82", "\x82", 1033},
};

class TableCharset : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(TableCharset, ConvertsTextToAnsiAndLeavesBinaryAlone) {
  const CharsetCase& c = GetParam();
  test_support::TempFolder folder;
  {
    // Visual FoxPro takes 'W' as its binary type; the other flavors take 'B'.
    const char binary_type = c.flavor == test_support::DbfFlavor::kVisualFoxPro ? 'W' : 'B';
    test_support::DbfWriter writer(folder / "t.dbf", c.flavor,
                                   {{"TEXT", 'C', 10}, {"NOTE", 'M'}, {"BIN", binary_type}},
                                   {.language_driver = c.driver, .driver_name = c.driver_name});
    // The brace block ends the writer's lifetime before DbfTable opens the file.
    writer.Text(0, c.stored).Memo(1, c.stored).Memo(2, c.stored).EndRecord();
  }
  DbfTable table(folder.path(), "t.dbf");
  EXPECT_EQ(table.lcid(), c.lcid);
  ASSERT_TRUE(table.Next());
  EXPECT_EQ(table.Value(0).bytes, c.ansi);
  EXPECT_EQ(table.Value(1).bytes, c.ansi);
  // The binary field returns the stored bytes unconverted.
  EXPECT_EQ(table.Value(2).bytes, c.stored);
  // Reading again gives the same converted text (the conversion is not applied twice).
  EXPECT_EQ(table.Value(0).bytes, c.ansi);
  // First followed by Next revisits the record, and the memo must still come back converted only
  // once.
  table.First();
  ASSERT_TRUE(table.Next());
  EXPECT_EQ(table.Value(1).bytes, c.ansi);
}

INSTANTIATE_TEST_SUITE_P(Drivers, TableCharset, ::testing::ValuesIn(kCharsetCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(TableCharset, FieldNamesAreAnsiTextHeldAsUtf8) {
  test_support::TempFolder folder;
  {
    // The field names are stored under driver 0x02 and must come back converted to windows-1252
    // and held as UTF-8.
    test_support::DbfWriter writer(folder / "t.dbf", test_support::DbfFlavor::kDbase3,
                                   {{"PR\x82IS", 'N', 8}, {"\xD5", 'C', 2}},
                                   {.language_driver = 0x02});
    writer.EndRecord();
  }
  DbfTable table(folder.path(), "t.dbf");
  ASSERT_EQ(table.fields().size(), 2u);
  EXPECT_EQ(table.fields()[0].name, "PR\xC3\xA9IS");  // PRéIS
  EXPECT_EQ(table.fields()[1].name, "?");             // 850's dotless i is not in windows-1252
}

// Each entry needs a unique id, a lookup that finds it with the same description, a non-zero lcid,
// and a converter: a built-in 256-entry table or an ICU name that opens. An entry that has neither
// gets no converter check.
TEST(LanguageDriverTable, EveryDriverHasAConverterAndIsFoundByItsId) {
  std::set<int> ids;
  for (const LanguageDriver& driver : LanguageDriverTable()) {
    SCOPED_TRACE(driver.description);
    EXPECT_TRUE(ids.insert(driver.id).second) << "id listed twice";
    ASSERT_TRUE(FindLanguageDriver(driver.id).has_value());
    EXPECT_EQ(FindLanguageDriver(driver.id)->description, driver.description);
    EXPECT_NE(driver.lcid, 0u);
    if (driver.built_in) {
      EXPECT_EQ(BuiltInCodePage(driver.code_page).size(), 256u);
    } else if (!driver.icu_name.empty()) {
      EXPECT_NO_THROW(platform::CodePage::Open(driver.icu_name));
    }
  }
  // Id 0x00 is absent from the table, which matches the NoDriverIsOem437 case reporting no locale.
  EXPECT_FALSE(FindLanguageDriver(0x00).has_value());
}

}  // namespace
}  // namespace shelvex::dbf
