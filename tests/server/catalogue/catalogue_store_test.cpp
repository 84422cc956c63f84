// An upload's files ingested into an account's catalogue, and the queries the site's pages make.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "server/catalogue/sqlite_catalogue_store.h"
#include "tests/support/catalogue_upload.h"
#include "tests/support/catalogue_values.h"
#include "tests/support/temp_folder.h"

namespace shelvex::host::catalogue {
namespace {

namespace fs = std::filesystem;

// Inode number of the file, or 0 when stat fails; an equal number afterwards means the same file
// was kept, a different one that it was replaced.
ino_t InodeOf(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class CatalogueStoreTest : public ::testing::Test {
 protected:
  // Builds one upload in files_: the library packet, lists naming columns by label or name, an
  // options file and a borrowers packet. store_ maps every account name to catalogue_, so all
  // tests share one catalogue folder.
  CatalogueStoreTest()
      : files_(root_ / "files"),
        catalogue_(root_ / "catalogue"),
        store_([this](std::string_view) { return catalogue_; }) {
    fs::create_directories(files_);
    // Six hand-made books plus the 45 travel titles below make 51 items; B2's lower-case "history"
    // still counts under History, while Poetry, absent from cat.txt, and B6's empty category count
    // under none.
    std::vector<test_support::Book> books = {
        {"B1", "Café Harbour", "Jones, Ann", "Fiction", "Shelved by the window"},
        {"B2", "Harbour Lights", "Müller, Jürgen", "history", std::nullopt},
        {"B3", "The Quiet Year", "Smith, Bo", "Art", std::nullopt},
        {"B4", "Salt & Stone", "O'Brien, Pat", "Fiction", std::nullopt},
        {"B5", "Cafeteria Days", "Jones, Ann", "Poetry", std::nullopt},
        {"B6", "Stone Stone Stone", "Hill, Al", "", std::nullopt},
    };
    for (int i = 1; i <= 45; ++i) {
      books.push_back({"T" + std::to_string(i), "Harbour Tales " + std::to_string(i), "Tell, Tom",
                       "Travel", std::nullopt});
    }
    test_support::WriteLibraryPacket(files_, books);
    test_support::WriteAnsiLines(files_ / "cat.txt", {"Art", "Fiction", "History", "Travel"});
    test_support::WriteAnsiLines(files_ / "library.lab",
                                 {"Ident", "Book Title", "Author", "Category", "Notes"});
    // Resolves to grid columns 1 and 2: labels and names match without regard to case, the unknown
    // Nothing is skipped, and TITLE, already present, is not added again.
    test_support::WriteAnsiLines(files_ / "columns.txt",
                                 {"Book Title", "author", "Nothing", "TITLE"});
    test_support::WriteAnsiLines(files_ / "details.txt", {"Category", "Notes"});
    test_support::WriteAnsiLines(files_ / "det_pg.txt", {"Ident", "Book Title", "Notes"});
    test_support::WriteAnsiLines(files_ / "keyflds.txt", {"Book Title", "Author"});
    test_support::WriteAnsiLines(files_ / "db_upl.ini", {"[Options]", "header=Oakhill Library",
                                                         "footer=Open daily", "layout=0"});
    // The borrowers travel with every upload but are never served by the catalogue.
    test_support::WriteLibraryPacket(files_ / "..",
                                     {{"C1", "Secret Borrower", "x", "y", std::nullopt}});
    // WriteLibraryPacket put library.xml in root_; renamed into files_, it becomes the upload's
    // borrowers table.
    fs::rename(root_ / "library.xml", files_ / "borrowers.xml");
  }

  std::vector<std::string> Keys(const ItemPage& page) {
    std::vector<std::string> keys;
    for (const Item& item : page.items) keys.push_back(item.key);
    return keys;
  }

  ItemPage Search(CatalogueReader& reader, const std::string& text,
                  std::optional<std::int64_t> category = std::nullopt, std::size_t offset = 0,
                  std::size_t limit = 100) {
    return reader.Search({.text = text, .category = category, .offset = offset, .limit = limit});
  }

  test_support::TempFolder root_;
  // Declared after root_, so root_ already exists when files_ and catalogue_ are built from it.
  fs::path files_;
  fs::path catalogue_;
  // Declared last, so catalogue_ is set before its lambda can be called; the lambda captures this
  // and reads catalogue_ on each call.
  SqliteCatalogueStore store_;
};

TEST_F(CatalogueStoreTest, IngestsTheUploadAndReportsWhatItTook) {
  auto reader = store_.OpenReader("oakhill");
  // A reader opened before any ingest has no catalogue and gets one only through Refresh.
  EXPECT_FALSE(reader->HasCatalogue());
  const IngestReport report = store_.Ingest("oakhill", files_, {});
  // 51 items are the 6 hand-made books and the 45 travel titles; the one borrower counts only
  // under its table.
  EXPECT_EQ(report.items, 51);
  EXPECT_EQ(report.categories, 4);
  EXPECT_EQ(report.tables,
            (std::vector<std::pair<std::string, std::int64_t>>{{"library", 51}, {"borrowers", 1}}));
  // Refresh returns true when it picked up a new catalogue and false when there is nothing new.
  EXPECT_TRUE(reader->Refresh());
  ASSERT_TRUE(reader->HasCatalogue());
  EXPECT_FALSE(reader->Refresh());

  std::vector<std::string> names;
  for (const ColumnInfo& column : reader->Columns()) names.push_back(column.name);
  // Columns carry the packet's field names, not the labels from library.lab.
  EXPECT_EQ(names, (std::vector<std::string>{"ID", "TITLE", "AUTHOR", "CATEGORY", "NOTES"}));
  EXPECT_EQ(reader->Columns()[4].subtype, "Text");
  EXPECT_TRUE(reader->Columns()[1].searchable);
  EXPECT_FALSE(reader->Columns()[4].searchable);

  const ResolvedDisplay& display = reader->Display();
  EXPECT_EQ(display.settings.header, "Oakhill Library");
  EXPECT_EQ(display.settings.footer, "Open daily");
  EXPECT_EQ(display.grid_columns, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(display.detail_fields, (std::vector<std::size_t>{3, 4}));
  // det_pg.txt names Ident, Book Title and Notes, giving 0, 1 and 4.
  EXPECT_EQ(display.details_page, (std::vector<std::size_t>{0, 1, 4}));
  EXPECT_EQ(display.keyword_fields, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(display.category_column, 3u);

  std::vector<std::pair<std::string, std::int64_t>> categories;
  for (const Category& category : reader->Categories()) {
    categories.emplace_back(category.name, category.items);
  }
  // In cat.txt order; Fiction has B1 and B4, Travel all 45 T items.
  EXPECT_EQ(categories, (std::vector<std::pair<std::string, std::int64_t>>{
                            {"Art", 1}, {"Fiction", 2}, {"History", 1}, {"Travel", 45}}));

  const std::optional<Item> item = reader->FindItem("B2");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->values[1], Value::Text("Harbour Lights"));
  EXPECT_EQ(item->values[2], Value::Text("Müller, Jürgen"));
  // B2 was given no note, so its NOTES value is null rather than empty text.
  EXPECT_TRUE(item->values[4].is_null());
  EXPECT_FALSE(reader->FindItem("C1"));  // a borrower's key finds no item
  EXPECT_FALSE(reader->FindItem("nothing"));
  // A borrower is found neither by key nor by search.
  EXPECT_TRUE(Search(*reader, "Secret Borrower").items.empty());
}

TEST_F(CatalogueStoreTest, SearchesTheKeywordFields) {
  store_.Ingest("oakhill", files_, {});
  auto reader = store_.OpenReader("oakhill");
  const struct {
    std::string text;
    std::vector<std::string> keys;  // in rank order where it matters
  } cases[] = {
      {"cafe", {"B1", "B5"}},     // diacritics folded, and a prefix of "Cafeteria"
      {"CAFÉ harb", {"B1"}},      // every word must match, each may be a prefix
      {"jurgen müller", {"B2"}},  // the author too
      {"o'brien", {"B4"}},        // split as the index splits it
      {"stone", {"B6", "B4"}},    // ranked: three times in a short title beats once
      {"window", {}},             // NOTES is not a keyword field
      {"harbour lights", {"B2"}},
      {"ca", {}},  // words under three letters match only whole
      {"", {}},
      {"  ... !!! ", {}},
  };
  for (const auto& c : cases) {
    const ItemPage page = Search(*reader, c.text);
    std::vector<std::string> keys = Keys(page);
    // B1 and B5 come in an order the test does not fix, so only the set is compared.
    if (c.text == "cafe") std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, c.keys) << c.text;
    // total counts every match, so here, where all fit one page, it equals the number of keys.
    EXPECT_EQ(page.total, static_cast<std::int64_t>(c.keys.size())) << c.text;
  }
}

TEST_F(CatalogueStoreTest, AnyQueryTextIsSafe) {
  store_.Ingest("oakhill", files_, {});
  auto reader = store_.OpenReader("oakhill");
  for (const std::string& text : std::vector<std::string>{
           "harbour AND", "NEAR(harbour lights)", "c1:harbour", "{c0 c1} : harbour", "\"harbour",
           "harbour\"\"", "*", "harbour*", "-harbour", "^harbour", "(harbour", "harbour)", "+",
           "harbour OR x", "NOT", "\\", std::string("harbour\0x", 9), std::string(5000, 'a'),
           "\xFF\xFE invalid utf8 \xC3"}) {
    EXPECT_NO_THROW(Search(*reader, text)) << text;
  }
  // Query syntax is taken as words: "AND" must be found like any other word.
  EXPECT_EQ(Search(*reader, "harbour AND").total, 0);
  EXPECT_EQ(Search(*reader, "NEAR(harbour lights)").total, 0);
  // The quotes count as punctuation and both words must still match; only B2 has both.
  EXPECT_EQ(Keys(Search(*reader, "\"harbour lights\"")), std::vector<std::string>{"B2"});
}

TEST_F(CatalogueStoreTest, PagesThroughResultsAndFiltersByCategory) {
  store_.Ingest("oakhill", files_, {});
  auto reader = store_.OpenReader("oakhill");
  std::set<std::string> seen;
  // Offsets 0, 20 and 40 give pages of 20, 20 and 5; seen rejects any key that shows up twice, so
  // pages never overlap.
  for (std::size_t offset = 0; offset < 45; offset += 20) {
    const ItemPage page = Search(*reader, "harbour tales", std::nullopt, offset, 20);
    EXPECT_EQ(page.total, 45);
    EXPECT_EQ(page.items.size(), offset == 40 ? 5u : 20u);
    for (const std::string& key : Keys(page)) EXPECT_TRUE(seen.insert(key).second) << key;
  }
  EXPECT_EQ(seen.size(), 45u);

  // Categories come in cat.txt order, so index 1 is Fiction and 3 is Travel.
  const std::int64_t fiction = reader->Categories()[1].id;
  const std::int64_t travel = reader->Categories()[3].id;
  EXPECT_EQ(Keys(Search(*reader, "harbour", fiction)), std::vector<std::string>{"B1"});
  EXPECT_EQ(Search(*reader, "harbour", travel).total, 45);
  // The 47 are B1, B2 and the 45 travel titles.
  EXPECT_EQ(Search(*reader, "harbour").total, 47);

  // Browse lists in catalogue order; B4 has no harbour but is Fiction.
  EXPECT_EQ(Keys(reader->Browse(fiction, 0, 20)), (std::vector<std::string>{"B1", "B4"}));
  const ItemPage all = reader->Browse(std::nullopt, 1, 3);
  EXPECT_EQ(all.total, 51);
  // Offset 1 skips B1, and the limit of 3 stops after B4.
  EXPECT_EQ(Keys(all), (std::vector<std::string>{"B2", "B3", "B4"}));
  const ItemPage last = reader->Browse(travel, 40, 20);
  EXPECT_EQ(last.total, 45);
  EXPECT_EQ(Keys(last), (std::vector<std::string>{"T41", "T42", "T43", "T44", "T45"}));
  EXPECT_EQ(reader->Browse(std::nullopt, 0, 100000).items.size(), 51u);  // capped, not refused
}

TEST_F(CatalogueStoreTest, CountsUpToTenThousandMatchesAndThenListsThemInCatalogueOrder) {
  std::vector<test_support::Book> books;
  // 10,050 titles share the word common, 50 beyond the count limit.
  for (int i = 1; i <= 10'050; ++i) {
    books.push_back(
        {"N" + std::to_string(i), "Common title " + std::to_string(i), "Anon", "", std::nullopt});
  }
  test_support::WriteLibraryPacket(files_, books);
  store_.Ingest("oakhill", files_, {});
  auto reader = store_.OpenReader("oakhill");
  const ItemPage page = Search(*reader, "common", std::nullopt, 20, 3);
  // Counting stops at 10,000 and marks the total as a lower bound; past that many matches the
  // order is the catalogue's, so offset 20 starts at N21.
  EXPECT_EQ(page.total, 10'000);
  EXPECT_TRUE(page.total_is_lower_bound);
  EXPECT_EQ(Keys(page), (std::vector<std::string>{"N21", "N22", "N23"}));
  // A page past the counted ones is still there.
  const ItemPage last = Search(*reader, "common", std::nullopt, 10'040, 20);
  EXPECT_EQ(last.total, 10'000);
  EXPECT_TRUE(last.total_is_lower_bound);
  std::vector<std::string> keys;
  for (int i = 10'041; i <= 10'050; ++i) keys.push_back("N" + std::to_string(i));
  // Offset 10,040 lies past the counted 10,000 yet returns the last ten, N10041 to N10050.
  EXPECT_EQ(Keys(last), keys);
  const ItemPage one = Search(*reader, "common 10050");
  // No other number up to 10,050 starts with 10050, so there is one match and the count is exact.
  EXPECT_EQ(one.total, 1);
  EXPECT_FALSE(one.total_is_lower_bound);
}

TEST_F(CatalogueStoreTest, RanksUpToTwoThousandFiveHundredMatchesAndListsMoreInCatalogueOrder) {
  // Titles of four words: "alpha" in the first 2,500, twice in every hundredth; "beta" in all
  // 2,501, twice in every hundredth from the fiftieth.
  std::vector<test_support::Book> books;
  for (int i = 1; i <= 2501; ++i) {
    const std::string title = std::string(i <= 2500 ? "Alpha " : "Omega ") +
                              (i % 100 == 0 ? "alpha" : "gamma") + " Beta " +
                              (i % 100 == 50 ? "beta" : "delta");
    books.push_back({"B" + std::to_string(i), title, "Anon", "", std::nullopt});
  }
  test_support::WriteLibraryPacket(files_, books);
  store_.Ingest("oakhill", files_, {});
  auto reader = store_.OpenReader("oakhill");
  // Ranked: the 25 titles with "alpha" twice first, then the others, each in catalogue order.
  std::vector<std::string> ranked;
  // B100, B200 and so on up to B2500: the 25 titles with alpha twice.
  for (int i = 100; i <= 2500; i += 100) ranked.push_back("B" + std::to_string(i));
  for (int i = 1; i <= 2500; ++i) {
    if (i % 100 != 0) ranked.push_back("B" + std::to_string(i));
  }
  std::vector<std::string> pages;
  // Thirteen pages of 200, the last holding 100, must join into exactly the ranked list.
  for (std::size_t offset = 0; offset < 2500; offset += 200) {
    const ItemPage page = Search(*reader, "alpha", std::nullopt, offset, 200);
    EXPECT_EQ(page.total, 2500);
    for (const std::string& key : Keys(page)) pages.push_back(key);
  }
  EXPECT_EQ(pages, ranked);
  // One more match, and the order is the catalogue's.
  const ItemPage beta = Search(*reader, "beta", std::nullopt, 40, 3);
  // 2,501 matches are one over the ranking limit, so B41 to B43 come at offset 40 rather than the
  // titles with beta twice; the count stays exact, being under 10,000.
  EXPECT_EQ(beta.total, 2501);
  EXPECT_FALSE(beta.total_is_lower_bound);
  EXPECT_EQ(Keys(beta), (std::vector<std::string>{"B41", "B42", "B43"}));
}

TEST_F(CatalogueStoreTest, OptionsOnlyUploadChangesTheDisplayWithoutRebuildingTheData) {
  store_.Ingest("oakhill", files_, {});
  auto reader = store_.OpenReader("oakhill");
  // Inode of the data file, to tell later whether the data was rebuilt.
  const ino_t data = InodeOf(catalogue_ / "current" / "catalogue.db");

  test_support::WriteAnsiLines(files_ / "db_upl.ini",
                               {"[Options]", "header=New header", "layout=1", "grid_font=2"});
  test_support::WriteAnsiLines(files_ / "columns.txt", {"Category", "Book Title"});
  // A display-only change: the data file must stay the same file.
  store_.UpdateDisplay("oakhill", files_, {});
  EXPECT_EQ(InodeOf(catalogue_ / "current" / "catalogue.db"), data);
  EXPECT_EQ(reader->Display().settings.header, "Oakhill Library");  // until the next Refresh
  EXPECT_TRUE(reader->Refresh());
  EXPECT_EQ(reader->Display().settings.header, "New header");
  EXPECT_EQ(reader->Display().settings.layout, GridLayout::kOneColumn);
  EXPECT_EQ(reader->Display().settings.grid_font, GridFont::kLarge);
  // Category then Book Title, kept in the order listed: 3, then 1.
  EXPECT_EQ(reader->Display().grid_columns, (std::vector<std::size_t>{3, 1}));

  // Other keyword fields need the index built again, from the packets still in the files folder.
  test_support::WriteAnsiLines(files_ / "keyflds.txt", {"Notes"});
  store_.UpdateDisplay("oakhill", files_, {});
  // A new inode means catalogue.db was rebuilt for the new keyword field.
  EXPECT_NE(InodeOf(catalogue_ / "current" / "catalogue.db"), data);
  EXPECT_TRUE(reader->Refresh());
  // With Notes the only keyword field, the note's window now finds B1, and titles no longer match
  // harbour.
  EXPECT_EQ(Keys(Search(*reader, "window")), std::vector<std::string>{"B1"});
  EXPECT_EQ(Search(*reader, "harbour").total, 0);
}

}  // namespace
}  // namespace shelvex::host::catalogue
