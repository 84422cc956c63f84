// The reader against tables that other programs wrote: the real-world fixtures and their summaries.

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "tests/support/temp_folder.h"

namespace shelvex::dbf {
namespace {

// One field line of a summary, held in the order the stream extraction below reads its words:
// name, type word, length, decimals.
struct SummaryField {
  std::string name;
  char type;
  int length;
  int decimals;
};

// The header facts a fixture's summary promises. The version is kept as two hex characters so it
// can be compared with the formatted version byte. A summary without a Records line expects zero
// records.
struct Summary {
  std::string version;  // "03", "8b", ...
  bool has_memo = false;
  std::uint32_t records = 0;
  std::vector<SummaryField> fields;
};

// Reads a *_summary.txt: "Type: (83) ...", "Memo File: true", "Records: 67", then one line per
// field after the dashed rule.
Summary ReadSummary(const std::string& stem) {
  // If the summary file cannot be opened, getline fails at once and an empty Summary comes back;
  // the ASSERT on empty fields in the test then stops the case.
  std::ifstream in(test_support::RealWorldFixture(stem + "_summary.txt"));
  Summary summary;
  std::string line;
  bool in_fields = false;
  while (std::getline(in, line)) {
    // rfind(prefix, 0) == 0 is a starts-with test; substr(7, 2) takes the two characters after
    // "Type: (", so "Type: (83) ..." gives "83".
    if (line.rfind("Type: (", 0) == 0) summary.version = line.substr(7, 2);
    // "true" anywhere after the prefix sets the flag; any other text leaves it false.
    if (line.rfind("Memo File: ", 0) == 0)
      summary.has_memo = line.find("true") != std::string::npos;
    // stoul throws on a non-numeric count; "Records: 67" gives 67 after the nine-character prefix
    // is skipped.
    if (line.rfind("Records: ", 0) == 0)
      summary.records = static_cast<std::uint32_t>(std::stoul(line.substr(9)));
    // Lines before the dashed rule are never parsed as fields, and the rule itself is skipped by
    // the continue.
    if (line.rfind("-----", 0) == 0) {
      in_fields = true;
      continue;
    }
    std::istringstream words(line);
    SummaryField field;
    std::string type;
    // All four extractions must succeed, so blank lines, headings or lines with a non-numeric
    // length after the rule are dropped instead of becoming fields.
    if (in_fields && words >> field.name >> type >> field.length >> field.decimals) {
      // Only the first letter of the type word is kept, to compare with the single type character
      // in the file's field descriptor.
      field.type = type[0];
      summary.fields.push_back(field);
    }
  }
  return summary;
}

// Maps a field type letter to the data type the table should report: N and F both become ftFloat,
// and any letter not listed expects ftUnknown.
TFieldType ExpectedType(char letter) {
  switch (letter) {
    case 'C':
      return ftString;
    case 'N':
    case 'F':
      return ftFloat;
    case 'D':
      return ftDate;
    case 'L':
      return ftBoolean;
    case 'M':
      return ftMemo;
    case 'T':
      return ftDateTime;
    default:
      return ftUnknown;
  }
}

// One fixture: the file stem, the memo file to copy beside it, and the driver type the opened
// table should report.
struct FixtureCase {
  const char* stem;
  const char* memo;  // the memo file beside it, or nullptr
  DriverType driver_type;
};

class RealWorldTable : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(RealWorldTable, OpensWithTheFieldsAndRecordsOfItsSummary) {
  const FixtureCase& c = GetParam();
  const Summary summary = ReadSummary(c.stem);
  // Without this guard an unreadable summary would make the field loop check nothing.
  ASSERT_FALSE(summary.fields.empty());
  test_support::TempFolder folder;
  // The fixture is copied into a fresh temporary folder; its memo file is copied only when the
  // case names one.
  test_support::CopyRealWorldFixture(std::string(c.stem) + ".dbf", folder.path());
  if (c.memo != nullptr) test_support::CopyRealWorldFixture(c.memo, folder.path());

  DbfTable table(folder.path(), std::string(c.stem) + ".dbf");
  EXPECT_EQ(table.driver_type(), c.driver_type);
  const DbfFile& file = table.reader().file();
  char version[3];
  // Formats the version byte as two lowercase hex digits, e.g. 0x8B becomes "8b"; the three-byte
  // buffer holds the two digits and the terminator.
  std::snprintf(version, sizeof version, "%02x", file.version());
  EXPECT_EQ(version, summary.version);
  EXPECT_EQ(file.HasMemoFields(), summary.has_memo);
  EXPECT_EQ(file.record_count(), summary.records);

  // Both the raw descriptors and the table's field list must match the summary's count, so for
  // these fixtures no field may be left out.
  ASSERT_EQ(file.fields().size(), summary.fields.size());
  ASSERT_EQ(table.fields().size(), summary.fields.size());
  for (std::size_t i = 0; i < summary.fields.size(); ++i) {
    const SummaryField& expected = summary.fields[i];
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(file.fields()[i].name, expected.name);
    EXPECT_EQ(file.fields()[i].type, expected.type);
    EXPECT_EQ(static_cast<int>(file.fields()[i].length), expected.length);
    EXPECT_EQ(file.fields()[i].decimals, expected.decimals);
    const FieldDef& field = table.fields()[i];
    EXPECT_EQ(field.data_type, ExpectedType(expected.type));
    // Only character fields are expected to carry a size; every other type expects 0.
    EXPECT_EQ(field.size, expected.type == 'C' ? expected.length : 0);
    // field_no counts from 1 in file order.
    EXPECT_EQ(field.field_no, static_cast<int>(i) + 1);
  }

  // Every value of every record reads, memos included, and every record is delivered.
  std::uint32_t delivered = 0;
  // Each value of each delivered record is read only to prove it reads without throwing; its
  // contents are not checked here.
  while (table.Next()) {
    ++delivered;
    for (std::size_t i = 0; i < table.fields().size(); ++i) table.Value(i);
  }
  // The count Next delivers must equal the summary's record count.
  EXPECT_EQ(delivered, summary.records);
}

// The lambda names each instance by its stem, e.g. dbase_83.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealWorldTable,
    ::testing::Values(FixtureCase{"dbase_03", nullptr, DriverType::kDbase},
                      FixtureCase{"dbase_83", "dbase_83.dbt", DriverType::kDbase},
                      FixtureCase{"dbase_8b", "dbase_8b.dbt", DriverType::kDbase},
                      FixtureCase{"dbase_30", "dbase_30.fpt", DriverType::kFoxPro},
                      FixtureCase{"dbase_f5", "dbase_f5.fpt", DriverType::kFoxPro}),
    [](const auto& info) { return std::string(info.param.stem); });

// dbase_03 repeats the name Point_ID; the table keeps the first and gives the later one the suffix
// "_1", and that field still reads as ftFloat.
TEST(RealWorldTable, RepeatedFieldNameGetsASuffix) {
  test_support::TempFolder folder;
  test_support::CopyRealWorldFixture("dbase_03.dbf", folder.path());
  DbfTable table(folder.path(), "dbase_03.dbf");
  ASSERT_EQ(table.fields().size(), 31u);
  EXPECT_EQ(table.fields().front().name, "Point_ID");
  EXPECT_EQ(table.fields().back().name, "Point_ID_1");
  EXPECT_EQ(table.fields().back().data_type, ftFloat);
}

// lcid is optional: dbase_30 reports 1033, while dbase_83 has no language driver and reports no
// value.
TEST(RealWorldTable, VisualFoxProTableReportsItsLocale) {
  test_support::TempFolder folder;
  test_support::CopyRealWorldFixture("dbase_30.dbf", folder.path());
  test_support::CopyRealWorldFixture("dbase_30.fpt", folder.path());
  DbfTable table(folder.path(), "dbase_30.dbf");
  EXPECT_EQ(table.lcid(), 1033u);  // language driver 03, Windows ANSI

  test_support::TempFolder other;
  test_support::CopyRealWorldFixture("dbase_83.dbf", other.path());
  test_support::CopyRealWorldFixture("dbase_83.dbt", other.path());
  EXPECT_EQ(DbfTable(other.path(), "dbase_83.dbf").lcid(), std::nullopt);  // no language driver
}

// One scalar of the record files: a plain word, a '...' or a "..." string (which may run over
// several lines).
struct YamlValue {
  // The scalar's text with escapes resolved and folded lines joined.
  std::string text;
  // Set for both single- and double-quoted scalars.
  bool quoted = false;
};

// Scans from the first "---" and reads one scalar after each "- ". A file without "---" starts the
// search at npos, so no values are returned.
std::vector<YamlValue> ReadYamlList(const std::string& name) {
  const std::string all = test_support::ReadAll(test_support::RealWorldFixture(name));
  std::vector<YamlValue> values;
  std::size_t at = all.find("---");
  // After each scalar, at sits on its closing quote or line end, so the search resumes past the
  // value just read.
  while ((at = all.find("- ", at)) != std::string::npos) {
    at += 2;
    YamlValue value;
    if (all[at] == '"') {
      value.quoted = true;
      // The loop stops at the first unescaped double quote; an escaped quote is appended by the
      // escape branch and does not end it.
      for (++at; all[at] != '"'; ++at) {
        if (all[at] == '\\') {
          const char e = all[++at];
          // \r and \n become control characters; any other escaped character, such as a quote or
          // backslash, is taken as it stands.
          value.text += e == 'r' ? '\r' : e == 'n' ? '\n' : e;
        } else if (all[at] == '\n') {
          // A line break inside a double-quoted scalar folds into one space; the next line's indent
          // goes.
          value.text += ' ';
          while (all[at + 1] == ' ') ++at;
        } else {
          value.text += all[at];
        }
      }
    } else if (all[at] == '\'') {
      value.quoted = true;
      // A single-quoted scalar runs verbatim to the next single quote, and at moves onto that
      // quote.
      const std::size_t end = all.find('\'', at + 1);
      value.text = all.substr(at + 1, end - at - 1);
      at = end;
    } else {
      // A plain scalar runs to the end of the line; on a last line without a newline, end is npos,
      // so substr takes the rest and the next find ends the loop.
      const std::size_t end = all.find('\n', at);
      value.text = all.substr(at, end - at);
      at = end;
    }
    values.push_back(value);
  }
  return values;
}

// The parameter is a zero-based record index matching the record file's name.
class RealWorldRecord : public ::testing::TestWithParam<int> {};

TEST_P(RealWorldRecord, ReadsAsItsRecordFileSays) {
  const int index = GetParam();
  const std::vector<YamlValue> expected =
      ReadYamlList("dbase_83_record_" + std::to_string(index) + ".yml");
  test_support::TempFolder folder;
  test_support::CopyRealWorldFixture("dbase_83.dbf", folder.path());
  test_support::CopyRealWorldFixture("dbase_83.dbt", folder.path());
  DbfTable table(folder.path(), "dbase_83.dbf");
  // The record file holds one value per field, in field order.
  ASSERT_EQ(expected.size(), table.fields().size());
  // GoTo takes 1-based numbers, so index 0 visits record 1 and index 9 visits record 10.
  ASSERT_TRUE(table.GoTo(static_cast<std::uint32_t>(index) + 1));

  for (std::size_t i = 0; i < expected.size(); ++i) {
    const FieldDef& field = table.fields()[i];
    SCOPED_TRACE(field.name);
    const FieldValue& value = table.Value(i);
    // Every field of the chosen records is expected to hold a value.
    ASSERT_FALSE(value.is_null);
    switch (field.data_type) {
      case ftFloat: {
        double number = 0;
        // If parsing fails, number stays 0; the comparison that follows is exact.
        std::from_chars(expected[i].text.data(), expected[i].text.data() + expected[i].text.size(),
                        number);
        EXPECT_EQ(value.number, number);
        break;
      }
      case ftBoolean:
        // A boolean reads as 1 for the text "true" and 0 for anything else.
        EXPECT_EQ(value.integer, expected[i].text == "true" ? 1 : 0);
        break;
      case ftString:
      case ftMemo:
        EXPECT_EQ(value.bytes, expected[i].text);
        break;
      // Any other field type fails the case, since the record files only cover these four.
      default:
        ADD_FAILURE() << "unexpected field type " << field.data_type;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Dbase83, RealWorldRecord, ::testing::Values(0, 9));

}  // namespace
}  // namespace shelvex::dbf
