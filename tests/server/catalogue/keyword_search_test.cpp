// A keyword search finds the rows, the count and the order that SQLite's own full-text query over
// the same index gives (its bm25 ranking, ties in catalogue order), on a catalogue whose words are
// common and rare, prefixes of each other, folded and unfolded, in several columns.

#include "server/catalogue/internal/keyword_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "server/catalogue/internal/row_set_cache.h"
#include "server/catalogue/internal/sqlite.h"
#include "server/catalogue/internal/sqlite_reader.h"
#include "server/catalogue/sqlite_catalogue_store.h"
#include "tests/support/catalogue_upload.h"
#include "tests/support/temp_folder.h"

namespace shelvex::host::catalogue::internal {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::int64_t>;

// Titles drawn with a skew from words that begin one another: "harbour" stands for three index
// terms, "stor" for more than a word may stand for, "caf" is cut to three letters.
const std::vector<std::string> kTitleWords = {
    "the",       "harbour",     "stone",     "river",      "Café",   "winter",  "harbours",
    "night",     "rivers",      "cafe",      "stone",      "the",    "garden",  "cafeteria",
    "of",        "harbourside", "storm",     "story",      "stork",  "stored",  "storey",
    "stories",   "storage",     "stormy",    "stove",      "storms", "stoker",  "stout",
    "storax",    "storied",     "storming",  "storefront", "storks", "stormed", "storyteller",
    "stormiest", "storeroom",   "storehouse"};
const std::vector<std::string> kAuthors = {"Müller, Jürgen", "Smith, Ann", "Stone, Al",
                                           "Ångström, Eva",  "River, Bo",  "Hill, Tess"};
const std::vector<std::string> kCategories = {"Art", "Fiction", "History", "Travel", "", "Other"};

class KeywordSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path files = root_ / "files";
    fs::create_directories(files);
    std::mt19937 random(20240517);
    std::vector<test_support::Book> books;
    for (int i = 1; i <= 6000; ++i) {
      std::string title;
      const int words = 1 + static_cast<int>(random() % 6);
      for (int w = 0; w < words; ++w) {
        const double u = (random() % 10000) / 10000.0;
        title += (w ? " " : "") + kTitleWords[static_cast<std::size_t>(u * u * kTitleWords.size())];
      }
      books.push_back(
          {"B" + std::to_string(i), title, kAuthors[random() % kAuthors.size()],
           kCategories[random() % kCategories.size()],
           i % 5 == 0 ? std::optional<std::string>("notes about winter") : std::nullopt});
    }
    books[10].title = "";  // a row that holds author words only
    test_support::WriteLibraryPacket(files, books);
    test_support::WriteAnsiLines(files / "cat.txt", {"Art", "Fiction", "History", "Travel"});
    test_support::WriteAnsiLines(files / "keyflds.txt", {"TITLE", "AUTHOR"});
    SqliteCatalogueStore store([this](std::string_view) { return root_ / "catalogue"; });
    store.Ingest("lib", files, {});

    const fs::path generation = fs::canonical(root_ / "catalogue" / "current");
    columns_ = ReadLibraryColumns(generation / "catalogue.db");
    for (std::optional<Database>* db : {&db_, &oracle_}) {
      db->emplace(generation / "catalogue.db", Database::Mode::kReadOnlyImmutable, "catalogue.db");
      Statement(**db, "ATTACH DATABASE ? AS words")
          .BindText(1, FileUri(generation / "words.db", "immutable=1"))
          .Run();
    }
  }

  // What SQLite's own query over the index finds for `expression`: ranked when few match.
  Rows Expected(const std::string& expression, std::int64_t& total) {
    Statement count(*oracle_,
                    "SELECT count(*) FROM words.library_words WHERE library_words MATCH ?");
    count.BindText(1, expression);
    total = count.Step() ? count.Integer(0) : -1;
    Statement rows(*oracle_, std::string("SELECT rowid FROM words.library_words WHERE "
                                         "library_words MATCH ? ORDER BY ") +
                                 (total <= 2500 ? "rank, rowid" : "rowid"));
    rows.BindText(1, expression);
    Rows found;
    while (rows.Step()) found.push_back(rows.Integer(0));
    return found;
  }

  // Every page of a search, `page_size` rows at a time.
  Rows AllPages(KeywordSearch& search, SearchRequest request,
                const std::vector<std::size_t>& fields, std::size_t page_size,
                std::int64_t& total) {
    Rows found;
    request.limit = page_size;
    for (request.offset = 0;; request.offset += page_size) {
      const KeywordHits hits = search.Find(request, fields);
      EXPECT_FALSE(hits.total_is_lower_bound);
      total = hits.total;
      found.insert(found.end(), hits.rows.begin(), hits.rows.end());
      if (hits.rows.size() < page_size) break;
    }
    return found;
  }

  test_support::TempFolder root_;
  std::vector<ColumnInfo> columns_;
  std::optional<Database> db_, oracle_;
};

TEST_F(KeywordSearchTest, FindsCountsAndRanksAsTheIndexsOwnQuery) {
  const std::vector<std::size_t> both = {1, 2}, title = {1};
  const struct {
    std::string text;
    std::optional<std::int64_t> category;
    std::vector<std::size_t> fields;
    std::string expression;  // the same search as one query of the index
  } cases[] = {
      {"the", {}, both, R"({c1 c2} : ("the"*))"},  // more than 2,500: catalogue order
      {"harbour", {}, both, R"({c1 c2} : (("harbour" OR "harbours" OR "harbourside")))"},
      {"Harbours stone", {}, both, R"({c1 c2} : (("harbours" OR "harbourside") AND ("stone")))"},
      {"stor", {}, both, R"({c1 c2} : ("stor"*))"},
      {"caf river", {}, both, R"({c1 c2} : ("caf"* AND ("river" OR "rivers")))"},
      {"CAFÉ winter", {}, both, R"({c1 c2} : (("cafe" OR "cafeteria") AND ("winter")))"},
      {"muller stone", {}, both, R"({c1 c2} : (("muller") AND ("stone")))"},
      {"angstrom", 2, both, R"({c1 c2} : (("angstrom")) AND category : "k2")"},
      {"stone the", 4, both, R"({c1 c2} : (("stone") AND "the"*) AND category : "k4")"},
      {"stone", {}, title, R"({c1} : (("stone")))"},  // the author Stone, Al is not searched
      {"night of the", {}, title, R"({c1} : (("night") AND ("of") AND "the"*))"},
      {"ann", {}, both, R"({c1 c2} : ("ann"*))"},
  };
  auto cache = std::make_shared<RowSetCache>(std::size_t{1} << 20);
  KeywordSearch search(*db_, columns_, cache, "test");
  // Twice: the second time the common words' sets come from the cache.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      std::int64_t expected_total = 0, total = 0;
      const Rows expected = Expected(c.expression, expected_total);
      ASSERT_GT(expected_total, 0) << c.expression;
      const SearchRequest request{.text = c.text, .category = c.category};
      EXPECT_EQ(AllPages(search, request, c.fields, kMaxPageSize, total), expected) << c.text;
      EXPECT_EQ(total, expected_total) << c.text;
    }
  }
  EXPECT_GT(cache->bytes(), 0u);
  // Pages of another size cut the same order elsewhere; a page past the end is empty.
  std::int64_t total = 0, expected_total = 0;
  EXPECT_EQ(AllPages(search, {.text = "caf river"}, both, 7, total),
            Expected(R"({c1 c2} : ("caf"* AND ("river" OR "rivers")))", expected_total));
  EXPECT_TRUE(search.Find({.text = "harbour", .offset = 6000}, both).rows.empty());
  EXPECT_EQ(search.Find({.text = "notes"}, both).total, 0);  // NOTES is not a keyword field
  EXPECT_EQ(search.Find({.text = "zzz"}, both).total, 0);
}

}  // namespace
}  // namespace shelvex::host::catalogue::internal
