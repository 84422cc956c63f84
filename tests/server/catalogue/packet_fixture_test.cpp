// The real-world tables, exported by the client's table export and read back by the server's
// packet reader: every value arrives as the client's table reader gave it to the writer.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "export/field_mapping.h"
#include "export/table_export.h"
#include "platform/code_page.h"
#include "server/catalogue/packet_reader.h"
#include "tests/support/catalogue_values.h"
#include "tests/support/temp_folder.h"

namespace shelvex::host::catalogue {
namespace {

using exporting::ValueForm;

// Day 1 is 1 January of year 1; day 0 is the packet's zero date.
CivilDate DateOfDayCount(std::int64_t days) {
  // Day 0 maps to the default CivilDate, not to any calendar day.
  if (days == 0) return {};
  using namespace std::chrono;
  // The date is counted from 1 January of year 1 on the chrono calendar. For example, 366 gives 1
  // January of year 2, since year 1 has 365 days.
  const year_month_day date{sys_days{year{1} / January / 1} + std::chrono::days{days - 1}};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day()))};
}

// What the writer was given, in the form the server's reader hands it out.
Value Expected(const dbf::FieldValue& value, const exporting::ColumnMapping& mapping) {
  if (value.is_null || mapping.form == ValueForm::kNone) return Value::Null();
  constexpr double kDay = 86'400'000.0;
  switch (mapping.form) {
    case ValueForm::kInteger:
      return Value::Integer(value.integer);
    case ValueForm::kBoolean:
      // Any nonzero integer counts as true.
      return Value::Boolean(value.integer != 0);
    case ValueForm::kDate:
      return Value::Date(DateOfDayCount(value.integer));
    case ValueForm::kTime:
      return Value::Time(static_cast<std::int32_t>(value.integer));
    case ValueForm::kFloat: {
      // The packet carries 16 significant digits.
      char text[64];
      // Printing with 16 significant digits and parsing back gives the value the packet carries.
      // For example, 0.1 + 0.2 (0.30000000000000004) prints as "0.3" and reads back as 0.3.
      std::snprintf(text, sizeof text, "%.16g", value.number);
      return Value::Float(std::strtod(text, nullptr));
    }
    case ValueForm::kDateTime:
    case ValueForm::kTimeStamp: {
      // The value is in milliseconds. Flooring the day count keeps the time of day at zero or
      // above; 90,000,000 gives day 1 (1 January of year 1) and 3,600,000 ms.
      const double days = std::floor(value.number / kDay);
      return Value::DateTime(DateOfDayCount(static_cast<std::int64_t>(days)),
                             static_cast<std::int32_t>(value.number - days * kDay));
    }
    case ValueForm::kText:
    case ValueForm::kBytes: {
      // The empty-is-null rule applies to both text and bytes, before either one is converted.
      if (mapping.empty_is_null && value.bytes.empty()) return Value::Null();
      if (mapping.form == ValueForm::kBytes) return Value::Bytes(std::string(value.bytes));
      std::string bytes(value.bytes);
      // NUL bytes are removed before the conversion from the ANSI code page to UTF-8.
      std::erase(bytes, '\0');  // the one byte a packet cannot carry
      return Value::Text(platform::CodePage::Ansi().ToUtf8(bytes));
    }
    default:
      ADD_FAILURE() << "no expectation for value form " << static_cast<int>(mapping.form);
      return Value::Null();
  }
}

class RealWorldPacket : public ::testing::TestWithParam<const char*> {};

TEST_P(RealWorldPacket, ReadsBackEveryValueTheClientExported) {
  const std::string stem = GetParam();
  test_support::TempFolder folder;
  const std::string table = stem + ".dbf";
  // The table is exported from a copy in a temporary folder, together with its memo file when the
  // fixture has one.
  test_support::CopyRealWorldFixture(table, folder.path());
  for (const char* memo : {".dbt", ".fpt"}) {
    if (std::filesystem::exists(test_support::RealWorldFixture(stem + memo))) {
      test_support::CopyRealWorldFixture(stem + memo, folder.path());
    }
  }
  exporting::ExportTableToXml(folder.Dir(), table, (folder / "table.xml").string());

  PacketReader reader(folder / "table.xml", platform::CodePage::Ansi().name());
  dbf::DbfTable source(folder.path(), table);
  // The columns must match the table's fields one to one and in the same order, because values are
  // compared by index.
  ASSERT_EQ(reader.metadata().columns.size(), source.fields().size());
  std::vector<exporting::ColumnMapping> mappings;
  for (std::size_t i = 0; i < source.fields().size(); ++i) {
    const dbf::FieldDef& field = source.fields()[i];
    EXPECT_EQ(reader.metadata().columns[i].field_name, field.name);
    // Each field's definition gives the mapping that decides the expected form of its values.
    mappings.push_back(exporting::MapField({.type = field.data_type,
                                            .size = field.size,
                                            .precision = field.precision,
                                            .fixed_length = field.fixed_length}));
  }
  std::vector<Value> values;
  std::size_t rows = 0;
  source.First();
  while (source.Next()) {
    // The packet must yield a row for each table row; an early end stops the test and reports how
    // many rows were read.
    ASSERT_TRUE(reader.Next(values)) << "the packet ends at row " << rows;
    ++rows;
    for (std::size_t i = 0; i < mappings.size(); ++i) {
      ASSERT_EQ(values[i], Expected(source.Value(i), mappings[i]))
          << stem << " row " << rows << " column " << source.fields()[i].name;
    }
  }
  // After the table's last row the packet must have no rows left, and the fixture must have held
  // at least one row.
  EXPECT_FALSE(reader.Next(values));
  EXPECT_GT(rows, 0u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealWorldPacket,
                         ::testing::Values("dbase_03", "dbase_30", "dbase_83", "dbase_8b",
                                           "dbase_f5"));

}  // namespace
}  // namespace shelvex::host::catalogue
