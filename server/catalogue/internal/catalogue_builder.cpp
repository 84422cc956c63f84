/*
 * Builds a catalogue database in a fresh generation folder from an upload's packet files.
 * BuildCatalogue first opens the library packet and each role packet present, so that
 * ResolvePatronRoles can choose linking columns from column metadata alone. A Builder then creates
 * the schema inside one open transaction. LoadLibrary streams library rows into SQLite while a
 * second thread feeds the keyword index, and CategoryList counts items per category as those rows
 * pass, storing the counts afterwards. Each role table is then loaded with its link columns, the
 * meta rows are written last, and a single COMMIT ends the build.
 */
#include "server/catalogue/internal/catalogue_builder.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/error.h"
#include "server/catalogue/internal/display_resolution.h"
#include "server/catalogue/internal/fold_case.h"
#include "server/catalogue/internal/patron_roles.h"
#include "server/catalogue/internal/row_pipeline.h"
#include "server/catalogue/internal/schema.h"
#include "server/catalogue/internal/sqlite.h"
#include "server/catalogue/internal/words_index.h"
#include "server/catalogue/packet_reader.h"

namespace shelvex::host::catalogue::internal {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLibraryFile = "library.xml";
constexpr std::string_view kCategoryFile = "cat.txt";
// The other role tables, by the table name they get.
constexpr std::pair<std::string_view, std::string_view> kRoleTables[] = {
    {kLoanTable, "loan.xml"},
    {kReserveTable, "reserve.xml"},
    {kBorrowersTable, "borrowers.xml"},
    {kFinesTable, "fines.xml"}};
// Distinct category values remembered while loading; a table with more starts over, so memory
// stays bounded whatever the table holds.
constexpr std::size_t kCategoryCacheLimit = 1 << 16;

// Appends ", " and a column's SQL name for each of `count` columns, so the list follows the fixed
// columns directly; 0 gives an empty string.
std::string ColumnList(std::size_t count) {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) list += ", " + ColumnSqlName(i);
  return list;
}

// Comma-separated placeholders with no leading comma: 3 gives "?, ?, ?" and 0 gives nothing, which
// is why callers add the separator only when count > 0.
std::string Placeholders(std::size_t count) {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ", ?";
  return list;
}

// The categories of cat.txt, numbered from 1 in file order, found by their case-folded name.
class CategoryList {
 public:
  // A line's id is one more than the number of distinct names before it, and a line whose folded
  // form was already seen is skipped without using an id: "Art", "ART", "Bio" give Art 1 and Bio
  // 2. Empty lines never become categories.
  CategoryList(const fs::path& path, std::string_view code_page) {
    for (std::string& line : ReadTextLines(path, code_page)) {
      if (line.empty()) continue;
      if (by_folded_name_.emplace(FoldCase(line), names_.size() + 1).second) {
        names_.push_back(std::move(line));
      }
    }
    items_.assign(names_.size(), 0);
  }

  // The category of a CATEGORY value, counting the item; nullopt for a value cat.txt lacks.
  std::optional<std::int64_t> Take(const std::string& value) {
    // The cache is keyed by the raw value, so a repeated spelling skips case folding. An unknown
    // value is cached as 0, which no category uses because ids start at 1. Clearing the whole
    // cache at the limit keeps memory bounded at the cost of folding values again.
    auto cached = cache_.find(value);
    if (cached == cache_.end()) {
      if (cache_.size() >= kCategoryCacheLimit) cache_.clear();
      const auto found = by_folded_name_.find(FoldCase(value));
      const std::int64_t id = found == by_folded_name_.end() ? 0 : found->second;
      cached = cache_.emplace(value, id).first;
    }
    if (cached->second == 0) return std::nullopt;
    // Ids run from 1, so id - 1 indexes items_, which the constructor sized to the category count.
    ++items_[static_cast<std::size_t>(cached->second - 1)];
    return cached->second;
  }

  // Must run after the library load, since items_ holds the counts that Take gathered; the ids
  // written are the same i + 1 the constructor assigned.
  void Store(Database& db) const {
    Statement insert(db, "INSERT INTO categories(id, name, items) VALUES (?, ?, ?)");
    for (std::size_t i = 0; i < names_.size(); ++i) {
      insert.Bind(1, static_cast<std::int64_t>(i + 1)).BindText(2, names_[i]).Bind(3, items_[i]);
      insert.Run();
    }
  }

  std::size_t size() const { return names_.size(); }

 private:
  std::vector<std::string> names_;
  std::vector<std::int64_t> items_;
  std::unordered_map<std::string, std::int64_t> by_folded_name_;
  std::unordered_map<std::string, std::int64_t> cache_;
};

// Which columns of a role table name the item and the borrower of a row.
struct RoleLinks {
  // Column positions in the role packet; nullopt binds nothing for that link.
  std::optional<std::size_t> item;
  std::optional<std::size_t> card;
};

class Builder {
 public:
  // The BEGIN stays open through every load and is committed only at the end of BuildCatalogue, so
  // all tables are written in one transaction. In SQLite a negative cache_size is in KiB, so this
  // is 64 MiB.
  Builder(const fs::path& db_path, const IngestOptions& options)
      : db_(db_path, Database::Mode::kCreate, kCatalogueFile.data()), options_(options) {
    // A file under construction needs no journal and no syncing: a failed build is thrown away.
    db_.Exec(
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
        "PRAGMA cache_size=-65536; BEGIN;"
        "CREATE TABLE meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
        "CREATE TABLE packet_columns(tbl TEXT, position INTEGER, name TEXT, field_name TEXT,"
        " field_type TEXT, subtype TEXT, kind INTEGER, width INTEGER, decimals INTEGER,"
        " searchable INTEGER, PRIMARY KEY(tbl, position)) WITHOUT ROWID;"
        "CREATE TABLE packet_attributes(tbl TEXT, position INTEGER, name TEXT, value TEXT,"
        " PRIMARY KEY(tbl, position)) WITHOUT ROWID;"
        "CREATE TABLE categories(id INTEGER PRIMARY KEY, name TEXT NOT NULL, items INTEGER);");
  }

  std::int64_t LoadLibrary(PacketReader& reader, std::optional<std::size_t> key_column,
                           CategoryList& categories, const FieldListEntries& lists,
                           const fs::path& words_path);
  std::int64_t LoadRoleTable(std::string_view table, PacketReader& reader, RoleLinks links);
  // Uses INSERT OR REPLACE, so setting a key again overwrites it.
  void SetMeta(std::string_view key, std::int64_t value) {
    Statement(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES (?, ?)")
        .BindText(1, key)
        .Bind(2, value)
        .Run();
  }
  Database& db() { return db_; }

 private:
  void DescribePacket(std::string_view table, const PacketMetadata& metadata,
                      const std::vector<std::size_t>& indexed);

  Database db_;
  // Held by reference, so the IngestOptions passed in must outlive the Builder.
  const IngestOptions& options_;
};

// Records each packet column with its position and whether it is in `indexed`, then the packet's
// attributes in order. Role tables pass an empty `indexed`, so all their columns are marked 0.
void Builder::DescribePacket(std::string_view table, const PacketMetadata& metadata,
                             const std::vector<std::size_t>& indexed) {
  Statement column(db_, "INSERT INTO packet_columns VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (std::size_t i = 0; i < metadata.columns.size(); ++i) {
    const PacketColumn& c = metadata.columns[i];
    column.BindText(1, table).Bind(2, static_cast<std::int64_t>(i)).BindText(3, c.name);
    column.BindText(4, c.field_name).BindText(5, c.field_type).BindText(6, c.subtype);
    column.Bind(7, static_cast<std::int64_t>(c.kind)).Bind(8, std::int64_t{c.width});
    column.Bind(9, std::int64_t{c.decimals});
    column.Bind(10, std::int64_t{std::find(indexed.begin(), indexed.end(), i) != indexed.end()});
    column.Run();
  }
  Statement attribute(db_, "INSERT INTO packet_attributes VALUES (?, ?, ?, ?)");
  for (std::size_t i = 0; i < metadata.attributes.size(); ++i) {
    attribute.BindText(1, table).Bind(2, static_cast<std::int64_t>(i));
    attribute.BindText(3, metadata.attributes[i].name).BindText(4, metadata.attributes[i].value);
    attribute.Run();
  }
}

// Creates the library table as item_key, category and then one column per packet column, and
// returns the number of rows inserted. The rowid is bound explicitly as 1, 2, 3 and so on, and the
// words thread counts its rows from 1 in the same way. An index entry's row number therefore names
// the library row when both stages see batches in the same order.
std::int64_t Builder::LoadLibrary(PacketReader& reader, std::optional<std::size_t> key_column,
                                  CategoryList& categories, const FieldListEntries& lists,
                                  const fs::path& words_path) {
  const PacketMetadata& metadata = reader.metadata();
  const std::size_t count = metadata.columns.size();
  std::vector<ColumnInfo> columns;
  for (const PacketColumn& column : metadata.columns) {
    columns.push_back({.name = column.field_name, .searchable = IsSearchable(column.kind)});
  }
  // Only the keyword search fields are indexed: indexing every text column took twice as long.
  const std::vector<std::size_t> indexed = KeywordIndexColumns(lists, columns);
  DescribePacket(kLibraryTable, metadata, indexed);

  const std::optional<std::size_t> category_column = metadata.FindColumn("CATEGORY");
  // In meta, -1 stands for no such column.
  SetMeta("key_column", key_column ? static_cast<std::int64_t>(*key_column) : -1);
  SetMeta("category_column", category_column ? static_cast<std::int64_t>(*category_column) : -1);
  db_.Exec("CREATE TABLE library(item_key TEXT, category INTEGER" + ColumnList(count) + ");");
  // Parameter 1 is the rowid, 2 is item_key and 3 is category; packet column i is parameter i + 4.
  Statement insert(db_, "INSERT INTO library(rowid, item_key, category" + ColumnList(count) +
                            ") VALUES (?, ?, ?" + std::string(count > 0 ? ", " : "") +
                            Placeholders(count) + ")");

  // The rows go into the table here and into the keyword index on a thread of its own, which
  // writes its own file: the index costs the most, and the two then share the time.
  RowPipeline pipeline(reader, 2);
  // Written only by the words thread and read only after join, so it needs no lock.
  std::exception_ptr words_failure;
  std::thread words_thread([&] {
    try {
      WordsIndexWriter words(words_path, indexed);
      std::int64_t rowid = 0;
      while (RowPipeline::Batch* batch = pipeline.Take(1)) {
        for (std::size_t i = 0; i < batch->size; ++i) {
          words.Add(++rowid, batch->rows[i], batch->notes[i]);
        }
        pipeline.Give(1, batch);
      }
      words.Finish();
    } catch (...) {
      // The exception is kept so the main thread can rethrow it after join, and the pipeline is
      // aborted with it.
      words_failure = std::current_exception();
      pipeline.Abort(words_failure);
    }
  });
  std::int64_t row = 0;
  try {
    // Declared outside the loop so the text bound by reference stays alive until Run.
    std::string key;
    while (RowPipeline::Batch* batch = pipeline.Take(0)) {
      for (std::size_t r = 0; r < batch->size; ++r) {
        const std::vector<Value>& values = batch->rows[r];
        insert.Bind(1, ++row);
        if (key_column && !values[*key_column].is_null()) {
          key = DisplayText(values[*key_column]);
          insert.BindTextRef(2, key);
        }
        batch->notes[r] = 0;  // the row's category, for the keyword index
        // Only text CATEGORY values are looked up; a value cat.txt lacks binds no category and
        // leaves the note 0.
        if (category_column && values[*category_column].kind == ValueKind::kText) {
          if (auto id = categories.Take(values[*category_column].text)) {
            insert.Bind(3, *id);
            batch->notes[r] = *id;
          }
        }
        for (std::size_t i = 0; i < count; ++i) {
          BindValue(insert, static_cast<int>(i) + 4, values[i]);
        }
        insert.Run();
      }
      // The batch goes to stage 1 only after its rows are inserted and its notes filled, so the
      // words thread reads the categories just written.
      pipeline.Give(0, batch);
    }
    // The indexes are built once, after the bulk insert, rather than being kept up during it.
    db_.Exec(
        "CREATE INDEX library_by_key ON library(item_key);"
        "CREATE INDEX library_by_category ON library(category);");
  } catch (...) {
    // On a loading failure the pipeline is aborted and the words thread joined before rethrowing;
    // destroying a joinable std::thread would call std::terminate.
    pipeline.Abort(std::current_exception());
    words_thread.join();
    throw;
  }
  words_thread.join();
  // A failure on the words side surfaces here, after its thread has ended.
  if (words_failure) std::rethrow_exception(words_failure);
  return row;
}

// Loads a role packet row by row on this thread. Its table has the item and card link columns
// first, then one column per packet column from parameter 3, and indexes on both links are built
// after all the rows are in.
std::int64_t Builder::LoadRoleTable(std::string_view table, PacketReader& reader, RoleLinks links) {
  const std::size_t count = reader.metadata().columns.size();
  DescribePacket(table, reader.metadata(), {});
  const std::string name(table);
  // The linking values as text, as items and borrowers are named on the pages and in reservations.
  db_.Exec("CREATE TABLE " + name + "(" + std::string(kItemKeyColumn) + " TEXT, " +
           std::string(kCardColumn) + " TEXT" + ColumnList(count) + ");");
  Statement insert(db_, "INSERT INTO " + name + " VALUES (?, ?" +
                            std::string(count > 0 ? ", " : "") + Placeholders(count) + ")");
  std::vector<Value> values;
  std::string item;
  std::string card;
  // Binds a link column's display text by reference into `item` or `card`, which outlive the Run.
  // A missing link, a position past the row's length or a NULL value binds nothing.
  auto bind_link = [&](int index, std::optional<std::size_t> column, std::string& text) {
    if (!column || *column >= values.size() || values[*column].is_null()) return;
    text = DisplayText(values[*column]);
    insert.BindTextRef(index, text);
  };
  std::int64_t rows = 0;
  while (reader.Next(values)) {
    bind_link(1, links.item, item);
    bind_link(2, links.card, card);
    for (std::size_t i = 0; i < count; ++i) BindValue(insert, static_cast<int>(i) + 3, values[i]);
    insert.Run();
    ++rows;
  }
  db_.Exec("CREATE INDEX " + name + "_by_item ON " + name + "(" + std::string(kItemKeyColumn) +
           "); CREATE INDEX " + name + "_by_card ON " + name + "(" + std::string(kCardColumn) +
           ");");
  return rows;
}

// A null reader means the packet was not uploaded; the result then has present left false and no
// columns.
TableColumns ColumnsOf(const PacketReader* reader) {
  TableColumns table;
  if (reader == nullptr) return table;
  table.present = true;
  for (const PacketColumn& column : reader->metadata().columns) {
    table.names.push_back(column.field_name);
    table.kinds.push_back(column.kind);
  }
  table.primary_key = reader->metadata().PrimaryKey();
  return table;
}

// Encodes an unresolved role as -1 in meta, as LoadLibrary does for its columns.
std::int64_t MetaPosition(std::optional<std::size_t> column) {
  return column ? static_cast<std::int64_t>(*column) : -1;
}

}  // namespace

IngestReport BuildCatalogue(const fs::path& files_folder, const fs::path& generation,
                            const IngestOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  // A missing library.xml ends the build at once with an error naming the file.
  const fs::path library = FindFileIgnoringCase(files_folder, kLibraryFile);
  std::error_code error;
  if (!fs::is_regular_file(library, error)) {
    throw Error(std::string(kLibraryFile) + ": not among the uploaded files");
  }
  // Every packet's columns first: which column links a loan to its item depends on the library's
  // and the borrowers' key columns.
  PacketReader library_reader(library, options.code_page, std::string(kLibraryFile));
  // Only role files that exist get a reader; ColumnsOf uses their metadata before any rows are
  // loaded.
  std::vector<std::pair<std::string_view, std::unique_ptr<PacketReader>>> role_readers;
  for (const auto& [table, file] : kRoleTables) {
    const fs::path path = FindFileIgnoringCase(files_folder, file);
    if (!fs::is_regular_file(path, error)) continue;
    role_readers.emplace_back(
        table, std::make_unique<PacketReader>(path, options.code_page, std::string(file)));
  }
  // Returns nullptr for a role file that was not uploaded, which ColumnsOf turns into an absent
  // table.
  auto reader_of = [&](std::string_view table) -> const PacketReader* {
    for (const auto& [name, reader] : role_readers) {
      if (name == table) return reader.get();
    }
    return nullptr;
  };
  const PatronRoles roles = ResolvePatronRoles({.library = ColumnsOf(&library_reader),
                                                .loan = ColumnsOf(reader_of(kLoanTable)),
                                                .reserve = ColumnsOf(reader_of(kReserveTable)),
                                                .borrowers = ColumnsOf(reader_of(kBorrowersTable)),
                                                .fines = ColumnsOf(reader_of(kFinesTable))},
                                               options.patron_columns);

  // Created only after role resolution returns, so an error in resolution leaves no catalogue file
  // behind from this function.
  Builder builder(generation / kCatalogueFile, options);
  IngestReport report;
  report.notes = roles.notes;
  // Read before the library is loaded so Take can count items while rows stream in; Store runs
  // afterwards.
  CategoryList categories(FindFileIgnoringCase(files_folder, kCategoryFile), options.code_page);
  report.items = builder.LoadLibrary(library_reader, roles.item, categories,
                                     ReadFieldListEntries(files_folder, options.code_page),
                                     generation / kWordsFile);
  categories.Store(builder.db());
  report.categories = static_cast<std::int64_t>(categories.size());
  report.tables.emplace_back(kLibraryTable, report.items);
  // Role tables load in kRoleTables order, each with the links its role's resolved columns give;
  // borrowers and fines have no item link.
  for (auto& [table, reader] : role_readers) {
    RoleLinks links;
    if (table == kLoanTable) links = {roles.loan_item, roles.loan_card};
    if (table == kReserveTable) links = {roles.reserve_item, roles.reserve_card};
    if (table == kBorrowersTable) links = {std::nullopt, roles.card};
    if (table == kFinesTable) links = {std::nullopt, roles.fines_card};
    report.tables.emplace_back(table, builder.LoadRoleTable(table, *reader, links));
  }
  builder.SetMeta(kLoanDueMeta, MetaPosition(roles.loan_due));
  builder.SetMeta(kFinesAmountMeta, MetaPosition(roles.fines_amount));
  builder.SetMeta(kFinesCardMeta, MetaPosition(roles.fines_card));
  builder.SetMeta(kCheckMeta, MetaPosition(roles.check));
  builder.SetMeta("format", kFormatVersion);
  builder.SetMeta("items", report.items);
  // COMMIT ends the transaction opened in the Builder constructor, and switching journal_mode back
  // to DELETE leaves the finished file journaled normally for later writers.
  builder.db().Exec("COMMIT; PRAGMA journal_mode=DELETE;");
  // The elapsed time covers the whole build, from locating library.xml to the commit.
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return report;
}

}  // namespace shelvex::host::catalogue::internal
