// The options file and the list files as the manager writes them, read by the server.

#include "server/catalogue/display_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/catalogue/catalogue_store.h"
#include "server/catalogue/internal/display_resolution.h"
#include "tests/support/temp_folder.h"

namespace shelvex::host::catalogue {
namespace {

// Each call writes the bytes into a fresh temporary folder and reads them as windows-1252.
DisplaySettings Read(const std::string& ini_bytes) {
  test_support::TempFolder folder;
  test_support::WriteAll(folder / "db_upl.ini", ini_bytes);
  return ReadDisplaySettings(folder / "db_upl.ini", "windows-1252");
}

TEST(DisplaySettings, MissingFileGivesTheManagersDefaults) {
  test_support::TempFolder folder;
  const DisplaySettings settings = ReadDisplaySettings(folder / "db_upl.ini", "windows-1252");
  // A missing file gives exactly the default-constructed settings; the checks that follow spell
  // out those defaults.
  EXPECT_EQ(settings, DisplaySettings{});
  EXPECT_EQ(settings.layout, GridLayout::kMultiColumn);
  EXPECT_EQ(settings.grid_font, GridFont::kMedium);
  EXPECT_TRUE(settings.grid_img && settings.selected_img && settings.large_img);
  EXPECT_TRUE(settings.allow_patron_info && settings.accept_reservations);
}

TEST(DisplaySettings, ReadsEachKeyAsTheManagerWritesIt) {
  // Only the first options section counts, whatever its case. Key names ignore case and any space
  // before "=". Values are trimmed but keep their quotes. The first header wins. Unknown keys such
  // as IPADD and lines starting with ";" are skipped. Both "0x1" and "$2" are read as numbers.
  const DisplaySettings settings = Read(
      "[Other]\r\nheader=not this one\r\n"
      "[options]\r\n"
      "IPADD=example.org\r\n"
      "Header =  Welcome to the \"Oakhill\" Library  \r\n"
      "footer=Caf\xE9 <b>open</b> & friends\r\n"
      "header=second header ignored\r\n"
      "allowpatroninfo=\r\n"
      "acceptreservations=y\r\n"
      "grid_img=N\r\n"
      "selected_img=Y\r\n"
      "; large_img=N\r\n"
      "link_field=STORE_URL\r\n"
      "layout=0x1\r\n"
      "grid_font=$2\r\n");
  EXPECT_EQ(settings.header, "Welcome to the \"Oakhill\" Library");
  // The byte E9 in windows-1252 arrives as é in UTF-8, and the markup in the footer is kept as
  // written.
  EXPECT_EQ(settings.footer, "Caf\u00E9 <b>open</b> & friends");
  EXPECT_FALSE(settings.allow_patron_info);    // present but empty
  EXPECT_FALSE(settings.accept_reservations);  // only "Y" is yes
  EXPECT_FALSE(settings.grid_img);
  EXPECT_TRUE(settings.selected_img);
  EXPECT_TRUE(settings.large_img);  // commented out: the default
  EXPECT_EQ(settings.link_field, "STORE_URL");
  EXPECT_EQ(settings.layout, GridLayout::kOneColumn);
  EXPECT_EQ(settings.grid_font, GridFont::kLarge);
}

TEST(DisplaySettings, IntegersOutOfRangeOrUnreadableGiveTheDefault) {
  // The cases show that layout takes 1 (a leading "+" is allowed), and that grid_font takes 0 and
  // 2 (also written in hex as "0x2"). Negative, out-of-range, empty, non-numeric or trailing-junk
  // values give the default.
  const struct {
    std::string layout, font;
    GridLayout want_layout;
    GridFont want_font;
  } cases[] = {
      {"1", "0", GridLayout::kOneColumn, GridFont::kSmall},
      {"abc", "7", GridLayout::kMultiColumn, GridFont::kMedium},
      {"-1", "0x2", GridLayout::kMultiColumn, GridFont::kLarge},
      {"2", "", GridLayout::kMultiColumn, GridFont::kMedium},
      {"+1", "2x", GridLayout::kOneColumn, GridFont::kMedium},
  };
  for (const auto& c : cases) {
    const DisplaySettings settings =
        Read("[Options]\r\nlayout=" + c.layout + "\r\ngrid_font=" + c.font + "\r\n");
    EXPECT_EQ(settings.layout, c.want_layout) << c.layout;
    EXPECT_EQ(settings.grid_font, c.want_font) << c.font;
  }
}

TEST(TextLines, SplitsLinesAsTheManagerReadsItsListFiles) {
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"Title\r\nAuthor\r\n", {"Title", "Author"}},
      {"Title\nAuthor\rYear", {"Title", "Author", "Year"}},
      {"Title\r\n\r\n Author \r\n", {"Title", "", " Author "}},
      {"", {}},
      {"\xEF\xBB\xBFTitre\r\n\xC3\x89"
       "diteur\r\n",
       {"Titre", "\u00C9diteur"}},
      {std::string("\xFF\xFET\0i\0\r\0\n\0\xE9\0", 12), {"Ti", "\u00E9"}},
      {"Ann\xE9"
       "e\r\n",
       {"Ann\u00E9e"}},
  };
  for (const auto& c : cases) {
    test_support::TempFolder folder;
    test_support::WriteAll(folder / "columns.txt", c.bytes);
    EXPECT_EQ(ReadTextLines(folder / "columns.txt", "windows-1252"), c.lines);
  }
}

TEST(FieldListResolution, ResolveByNameThenByLineOfTheFieldNamesFile) {
  std::vector<ColumnInfo> columns;
  // The column indexes are ID 0, TITLE 1, AUTHOR 2, CATEGORY 3, NOTES 4 and PRICE 5. Only PRICE is
  // not searchable.
  for (const char* name : {"ID", "TITLE", "AUTHOR", "CATEGORY", "NOTES", "PRICE"}) {
    columns.push_back({.name = name, .searchable = std::string(name) != "PRICE"});
  }
  FieldListEntries entries;
  // The labels match the columns by position, so a label such as "Number" stands for column 0.
  entries.labels = {"Number", "Book Title", "Author", "Category", "Notes", "Price"};
  entries.columns = {"book title", "author ", "Nothing", "TITLE", ""};
  entries.details = {"Category", "notes"};
  entries.details_page = {"Price", "Number", "ID"};
  entries.keyword = {"Book Title", "Price", "Author"};
  DisplaySettings settings;
  settings.link_field = "price";
  const ResolvedDisplay display = internal::ResolveDisplay(settings, entries, columns, 3);
  // "book title" matches a label regardless of case and "author " matches despite its trailing
  // space. "Nothing" and "" match nothing, and "TITLE" repeats column 1, so only 1 and 2 remain.
  EXPECT_EQ(display.grid_columns, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(display.detail_fields, (std::vector<std::size_t>{3, 4}));
  // "Price" gives 5 and "Number" gives 0 through its label; "ID" names column 0 again, so it adds
  // nothing.
  EXPECT_EQ(display.details_page, (std::vector<std::size_t>{5, 0}));
  EXPECT_EQ(display.keyword_fields, (std::vector<std::size_t>{1, 2}));  // PRICE is not searchable
  EXPECT_EQ(display.link_column, 5u);
  EXPECT_EQ(internal::KeywordIndexColumns(entries, columns), (std::vector<std::size_t>{1, 2}));
  // When no listed keyword field is usable (PRICE is not searchable and "Nothing" matches
  // nothing), every searchable column is used instead.
  entries.keyword = {"Price", "Nothing"};
  EXPECT_EQ(internal::KeywordIndexColumns(entries, columns),
            (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace shelvex::host::catalogue
