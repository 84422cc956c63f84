/*
 * Checks the folder helpers against real files in a temporary folder: listing with masks in a
 * fixed, case-insensitive order, matching masks, finding a name whatever its case, ASCII-only case
 * folding, and the folder of the running program.
 */
#include "platform/folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

namespace shelvex::platform {
namespace {

namespace fs = std::filesystem;

// Keeps only the names, so whole listings can be compared in order.
std::vector<std::string> Names(const std::vector<FolderEntry>& entries) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : entries) names.push_back(entry.name);
  return names;
}

TEST(Folder, ListsInWindowsOrderWithMasks) {
  test_support::TempFolder folder;
  for (const char* name :
       {"b.dbf", "A.DBF", "_loans.dbf", "a.dbf", "notes.txt", "Books.Dbf", "noext", "x.dbf.bak"}) {
    test_support::WriteAll(folder / name, "x");
  }
  // A directory whose name fits *.dbf is listed like a file. In the order below, A.DBF precedes
  // a.dbf because 'A' is 0x41 and 'a' 0x61, and _loans.dbf comes last because '_' (0x5F) is above
  // 'S' (0x53) once names are upper-cased.
  fs::create_directory(folder / "sub.dbf");
  // Upper-case order, as NTFS keeps it: "_" sorts after the letters; names equal but for case by
  // their bytes.
  EXPECT_EQ(
      Names(ListFolder(folder.path(), "*.dbf")),
      (std::vector<std::string>{"A.DBF", "a.dbf", "b.dbf", "Books.Dbf", "sub.dbf", "_loans.dbf"}));
  // The mask's case does not matter: *.TXT finds notes.txt.
  EXPECT_EQ(Names(ListFolder(folder.path(), "*.TXT")), std::vector<std::string>{"notes.txt"});
  // Nine entries, the eight files and the folder; "*.*" also matches noext, which has no dot.
  EXPECT_EQ(ListFolder(folder.path(), "*").size(), 9u);
  EXPECT_EQ(ListFolder(folder.path(), "*.*").size(), 9u);
  const auto all = ListFolder(folder.path(), "*");
  for (const FolderEntry& entry : all)
    EXPECT_EQ(entry.is_directory, entry.name == "sub.dbf") << entry.name;
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(ListFolder(folder / "missing", "*").empty());
}

TEST(Folder, MatchesMasks) {
  struct {
    const char* name;
    const char* mask;
    bool matches;
  } const cases[] = {
      {"BOOKZ.DBF", "*.dbf", true},
      {"bookz.dbf", "*.DBF", true},
      {"bookz.dbfx", "*.dbf", false},
      {"dbf", "*.dbf", false},
      {"noext", "*.*", true},
      {"a.b.c", "*.c", true},
      {"loan1.dbf", "loan?.dbf", true},
      {"loan12.dbf", "loan?.dbf", false},
      {"x", "*", true},
  };
  // "dbf" fails "*.dbf" because the dot in the mask must be there; "?" stands for exactly one
  // character, so loan12.dbf fails.
  for (const auto& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;
}

TEST(Folder, FindsNamesWhateverTheirCase) {
  test_support::TempFolder folder;
  test_support::WriteAll(folder / "BOOKZ.DBF", "x");
  // The path returned carries the spelling on disk, not the one asked for.
  EXPECT_EQ(FindIgnoringCase(folder.path(), "bookz.dbf"), folder / "BOOKZ.DBF");
  EXPECT_EQ(FindIgnoringCase(folder.path(), "Bookz.Dbf"), folder / "BOOKZ.DBF");
  EXPECT_EQ(FindIgnoringCase(folder.path(), "bookz.dbt"), std::nullopt);
  EXPECT_EQ(FindIgnoringCase(folder / "missing", "bookz.dbf"), std::nullopt);
  EXPECT_EQ(ResolveIgnoringCase(folder.path(), "bookz.dbf"), folder / "BOOKZ.DBF");
  // Without a match, ResolveIgnoringCase joins the name exactly as given.
  EXPECT_EQ(ResolveIgnoringCase(folder.path(), "Other.dbf"), folder / "Other.dbf");
}

TEST(Folder, PrefersTheExactNameAmongCaseVariants) {
  test_support::TempFolder folder;
  test_support::WriteAll(folder / "Books.dbf", "1");
  test_support::WriteAll(folder / "books.dbf", "2");
  // In listing order BOOKS.DBF comes first, since the upper-cased names tie and 'O' (0x4F) sorts
  // below 'o' (0x6F); Books.dbf precedes books.dbf because 'B' is below 'b'.
  test_support::WriteAll(folder / "BOOKS.DBF", "3");
  EXPECT_EQ(FindIgnoringCase(folder.path(), "books.dbf"), folder / "books.dbf");
  // Without an exact match the first in listing order is taken, every time.
  EXPECT_EQ(FindIgnoringCase(folder.path(), "bOOKS.dbf"), folder / "BOOKS.DBF");
}

TEST(Folder, AsciiCaseHelpersLeaveOtherBytesAlone) {
  // Only A to Z change; bytes above 0x7F pass through untouched.
  EXPECT_EQ(AsciiLower("BOOKZ.DBF \xC3\x89"), "bookz.dbf \xC3\x89");
  EXPECT_TRUE(EqualsIgnoringAsciiCase("Loans.DBF", "loans.dbf"));
  // These two byte sequences differ only above 0x7F, so they stay unequal.
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));
  // A prefix is not equal: the lengths must match too.
  EXPECT_FALSE(EqualsIgnoringAsciiCase("loan", "loans"));
}

TEST(Folder, ProgramFolderIsTheTestProgramsFolder) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  // The trailing slash lets a file name be appended directly, as the next check does.
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::exists(folder + "platform_test"));
}

}  // namespace
}  // namespace shelvex::platform
