/*
 * Checks that FindTableFiles picks a driver type from the table's extension and from the files
 * lying beside it, writing each case's files into a fresh temporary folder and comparing
 * driver_type() with the expected value.
 */
#include "dbf/table_files.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/temp_folder.h"

namespace shelvex::dbf {
namespace {

struct DriverCase {
  // Each name is written with the content "x"; the table name need not match any of them letter
  // for letter, as the BOOKS.TXT case shows.
  std::vector<const char*> files;  // in the folder
  const char* table;
  DriverType expected;
};

TEST(TableFiles, DriverTypeGoesByExtensionAndTheFilesBeside) {
  const DriverCase cases[] = {
      {{"books.dbf"}, "books.dbf", DriverType::kDbase},
      {{"books.dbf", "books.fpt"}, "books.dbf", DriverType::kFoxPro},
      {{"BOOKS.DBF", "Books.Cdx"}, "BOOKS.DBF", DriverType::kFoxPro},
      {{"books.DBF", "BOOKS.FPT"}, "books.DBF", DriverType::kFoxPro},
      {{"books.dbf", "books.mdx", "books.dbt"}, "books.dbf", DriverType::kDbase},
      {{"books.dbf", "other.fpt", "books.fpt.bak"}, "books.dbf", DriverType::kDbase},
      {{"books.db"}, "books.db", DriverType::kParadox},
      {{"books.txt"}, "BOOKS.TXT", DriverType::kAscii},
      {{"books"}, "books", DriverType::kParadox},
      {{"books.xls"}, "books.xls", DriverType::kParadox},
  };
  for (const DriverCase& c : cases) {
    test_support::TempFolder folder;
    for (const char* file : c.files) test_support::WriteAll(folder / file, "x");
    EXPECT_EQ(FindTableFiles(folder / c.table).driver_type(), c.expected)
        << c.table << " beside " << c.files.size() - 1;
  }
}

}  // namespace
}  // namespace shelvex::dbf
