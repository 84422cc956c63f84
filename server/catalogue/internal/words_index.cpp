/*
 * Builds a contentless FTS5 table in a new database and fills it row by row. The constructor
 * creates the table inside an open transaction and prepares one insert statement. Add binds a
 * row's indexed values and its category word to that statement. Finish merges the segments and
 * commits the transaction.
 */
#include "server/catalogue/internal/words_index.h"

#include "server/catalogue/internal/schema.h"

namespace shelvex::host::catalogue::internal {

namespace {

std::string CreateSql(const std::vector<std::size_t>& indexed) {
  std::string columns;
  // Indexed columns come first, in the order of `indexed`, then the category column; InsertSql
  // binds in the same order.
  for (std::size_t i : indexed) columns += ColumnSqlName(i) + ", ";
  columns += std::string(kCategoryWordsColumn) + ", ";
  const std::string table(kWordsTable);
  // One prefix index, for the three-letter prefixes a query's words are cut to at least. Segments
  // are merged once at the end rather than again and again while rows go in.
  return "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
         "PRAGMA cache_size=-32768; BEGIN;"
         "CREATE VIRTUAL TABLE " +
         table + " USING fts5(" + columns + "content='', prefix='3', tokenize='" +
         std::string(kTokenizerName) + " " + kTokenizerArguments[0] + " " + kTokenizerArguments[1] +
         "');" + "INSERT INTO " + table + "(" + table + ", rank) VALUES('automerge', 0);" +
         "INSERT INTO " + table + "(" + table + ", rank) VALUES('crisismerge', 2000);" +
         "INSERT INTO " + table + "(" + table + ", rank) VALUES('hashsize', 16777216);";
}

std::string InsertSql(const std::vector<std::size_t>& indexed) {
  std::string names, places;
  for (std::size_t i : indexed) {
    names += ", " + ColumnSqlName(i);
    places += ", ?";
  }
  names += ", " + std::string(kCategoryWordsColumn);
  places += ", ?";
  // With indexed columns {3, 5}, the parameters are: 1 the rowid, 2 column 3, 3 column 5, 4 the
  // category word.
  return "INSERT INTO " + std::string(kWordsTable) + "(rowid" + names + ") VALUES (?" + places +
         ")";
}

// Creates the table before insert_ is prepared against it. The member order db_, indexed_, insert_
// makes the constructor run these steps in that order.
Database& Prepared(Database& db, const std::vector<std::size_t>& indexed) {
  db.Exec(CreateSql(indexed));
  return db;
}

}  // namespace

WordsIndexWriter::WordsIndexWriter(const std::filesystem::path& path,
                                   std::vector<std::size_t> indexed)
    : db_(path, Database::Mode::kCreate, std::string(kWordsFile)),
      indexed_(std::move(indexed)),
      insert_(Prepared(db_, indexed_), InsertSql(indexed_)),
      numbers_(indexed_.size()) {}

// Category 42 becomes "k42".
std::string CategoryWord(std::int64_t id) { return "k" + std::to_string(id); }

std::string_view IndexedText(const Value& value, std::string& number) {
  // Integers are indexed as their decimal digits, so -7 gives "-7"; every other kind gives its
  // text.
  if (value.kind != ValueKind::kInteger) return value.text;
  number = std::to_string(value.integer);
  return number;
}

void WordsIndexWriter::Add(std::int64_t rowid, const std::vector<Value>& values,
                           std::int64_t category) {
  bool any_words = false;
  insert_.Bind(1, rowid);
  for (std::size_t j = 0; j < indexed_.size(); ++j) {
    const Value& value = values[indexed_[j]];
    if (value.is_null()) continue;
    insert_.BindTextRef(static_cast<int>(j) + 2, IndexedText(value, numbers_[j]));
    any_words = true;
  }
  if (category != 0) {
    category_word_ = CategoryWord(category);
    insert_.BindTextRef(static_cast<int>(indexed_.size()) + 2, category_word_);
  }
  // A row whose indexed columns are all null is not inserted; Reset readies the statement for the
  // next row.
  if (any_words) {
    insert_.Run();
  } else {
    insert_.Reset();
  }
}

void WordsIndexWriter::Finish() {
  const std::string table(kWordsTable);
  // 'optimize' merges all segments into one, COMMIT ends the transaction that CreateSql began, and
  // the journal mode returns to DELETE.
  db_.Exec("INSERT INTO " + table + "(" + table + ") VALUES('optimize');" +
           "COMMIT; PRAGMA journal_mode=DELETE;");
}

}  // namespace shelvex::host::catalogue::internal
