/*
 * Serves one catalogue folder to the pages: it finds the generation that "current" names, opens
 * its catalogue.db with words.db attached, and answers searches, browsing and item lookups from
 * it. Refresh compares the device and inode of the generation folder and of display.db with those
 * last loaded, and reloads only what changed. It builds the new state fully before swapping it in,
 * then resolves the display settings against the catalogue's columns again. Search takes row ids
 * from KeywordSearch and reads each row through a statement prepared once per catalogue, while
 * Browse prepares its own query. Each query method first requires a loaded catalogue and throws
 * without one.
 */
#include "server/catalogue/internal/sqlite_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/error.h"
#include "server/catalogue/internal/display_resolution.h"
#include "server/catalogue/internal/display_snapshot.h"
#include "server/catalogue/internal/file_publish.h"
#include "server/catalogue/internal/keyword_search.h"
#include "server/catalogue/internal/patron_reader.h"
#include "server/catalogue/internal/schema.h"
#include "server/catalogue/internal/sqlite.h"

namespace shelvex::host::catalogue::internal {

namespace fs = std::filesystem;

namespace {

// Which file (or folder) a path named when it was opened: a replaced one has a new inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  // A path that cannot be stat'ed gives all-zero fields, so two missing files compare equal and do
  // not count as a change.
  bool exists = false;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const fs::path& path) {
  struct stat status {};
  // Any stat failure, not only a missing file, reads as "does not exist".
  if (::stat(path.c_str(), &status) != 0) return {};
  return {status.st_dev, status.st_ino, true};
}

// Names a keyword index file for the shared row sets: where it is, which file, its size and when it
// was written, so that the sets of a catalogue that has been replaced are never taken for
// another's.
std::string IndexScope(const fs::path& path) {
  struct stat status {};
  // Throws instead of returning a partial key; a key looks like "<path>@42.8192.17.5": inode,
  // size, then the modification time's seconds and nanoseconds.
  if (::stat(path.c_str(), &status) != 0) throw Error(path.string() + ": cannot be read");
  return path.string() + "@" + std::to_string(status.st_ino) + "." +
         std::to_string(status.st_size) + "." + std::to_string(status.st_mtim.tv_sec) + "." +
         std::to_string(status.st_mtim.tv_nsec);
}

// One opened catalogue.db with what every page needs of it.
struct Catalogue {
  // Declared first so that it is destroyed last: members go in reverse order, so the statements,
  // search and patron records, which use this connection, are gone before it closes.
  std::unique_ptr<Database> db;
  std::vector<ColumnInfo> columns;
  std::vector<Category> categories;
  // Unset when meta holds -1 or has no such row.
  std::optional<std::size_t> category_column;
  std::int64_t items = 0;
  std::string selected_columns;  // "rowid, item_key, c0, c1, ..."
  // Prepared once and reused across calls, so each user resets it before binding.
  std::unique_ptr<Statement> item_by_rowid;
  std::unique_ptr<Statement> item_by_key;
  std::unique_ptr<KeywordSearch> search;
  std::unique_ptr<PatronRecords> patrons;  // uses `db`
};

// Gives -1 when the key has no row, so callers cannot tell a missing key from a stored -1.
std::int64_t Meta(Database& db, std::string_view key) {
  Statement meta(db, "SELECT value FROM meta WHERE key = ?");
  meta.BindText(1, key);
  return meta.Step() ? meta.Integer(0) : -1;
}

std::vector<ColumnInfo> LibraryColumns(Database& db) {
  // Ordered by position, so entry i of the result describes the SQL column c<i>; kind is the
  // stored integer cast to ValueKind.
  Statement columns(db,
                    "SELECT field_name, field_type, subtype, kind, width, decimals, searchable"
                    " FROM packet_columns WHERE tbl = 'library' ORDER BY position");
  std::vector<ColumnInfo> result;
  while (columns.Step()) {
    ColumnInfo column;
    column.name = columns.Text(0);
    column.field_type = columns.Text(1);
    column.subtype = columns.Text(2);
    column.kind = static_cast<ValueKind>(columns.Integer(3));
    column.width = static_cast<int>(columns.Integer(4));
    column.decimals = static_cast<int>(columns.Integer(5));
    column.searchable = columns.Integer(6) != 0;
    result.push_back(std::move(column));
  }
  return result;
}

std::unique_ptr<Catalogue> LoadCatalogue(const fs::path& generation,
                                         std::shared_ptr<RowSetCache> row_sets) {
  const fs::path path = generation / kCatalogueFile;
  auto catalogue = std::make_unique<Catalogue>();
  catalogue->db =
      std::make_unique<Database>(path, Database::Mode::kReadOnlyImmutable, path.string());
  Database& db = *catalogue->db;
  // The words.db address is bound as a URI, which ATTACH reads as one because the connection was
  // opened with SQLITE_OPEN_URI; immutable=1 opens it without locks like the main file.
  Statement attach(db, "ATTACH DATABASE ? AS " + std::string(kWordsSchema));
  attach.BindText(1, FileUri(generation / kWordsFile, "immutable=1")).Run();
  const std::int64_t format = Meta(db, "format");
  // A file with no format row reads as -1 and is refused too, with "catalogue format -1, expected
  // 1".
  if (format != kFormatVersion) {
    throw Error(path.string() + ": catalogue format " + std::to_string(format) + ", expected " +
                std::to_string(kFormatVersion));
  }
  catalogue->items = Meta(db, "items");
  const std::int64_t category_column = Meta(db, "category_column");
  if (category_column >= 0) catalogue->category_column = static_cast<std::size_t>(category_column);
  catalogue->columns = LibraryColumns(db);
  // For two columns this gives "rowid, item_key, c0, c1": ReadItem reads the key at column 1 and
  // value i at column i + 2.
  catalogue->selected_columns = "rowid, item_key";
  for (std::size_t i = 0; i < catalogue->columns.size(); ++i) {
    catalogue->selected_columns += ", " + ColumnSqlName(i);
  }
  Statement categories(db, "SELECT id, name, items FROM categories ORDER BY id");
  while (categories.Step()) {
    catalogue->categories.push_back(
        {categories.Integer(0), std::string(categories.Text(1)), categories.Integer(2)});
  }
  const std::string select = "SELECT " + catalogue->selected_columns + " FROM library ";
  catalogue->item_by_rowid = std::make_unique<Statement>(db, select + "WHERE rowid = ?");
  catalogue->item_by_key =
      std::make_unique<Statement>(db, select + "WHERE item_key = ? ORDER BY rowid LIMIT 1");
  // The scope ties the shared row sets to this exact words.db, so a replaced index does not reuse
  // another file's sets.
  catalogue->search = std::make_unique<KeywordSearch>(db, catalogue->columns, std::move(row_sets),
                                                      IndexScope(generation / kWordsFile));
  catalogue->patrons = OpenPatronRecords(db);
  return catalogue;
}

class SqliteReader final : public CatalogueReader {
 public:
  SqliteReader(fs::path folder, std::shared_ptr<RowSetCache> row_sets)
      : folder_(std::move(folder)),
        display_path_(folder_ / kDisplayFile),
        row_sets_(std::move(row_sets)) {
    // A folder with no current generation yields a reader without a catalogue; any error from
    // Refresh escapes the constructor.
    Refresh();
  }

  bool Refresh() override;
  bool HasCatalogue() const override { return catalogue_ != nullptr; }
  const ResolvedDisplay& Display() const override { return display_; }
  const std::vector<ColumnInfo>& Columns() const override {
    // Empty member vectors stand in when no catalogue is loaded, so the returned reference stays
    // valid.
    return catalogue_ ? catalogue_->columns : no_columns_;
  }
  const std::vector<Category>& Categories() const override {
    return catalogue_ ? catalogue_->categories : no_categories_;
  }
  ItemPage Search(const SearchRequest& request) override;
  ItemPage Browse(std::optional<std::int64_t> category, std::size_t offset,
                  std::size_t limit) override;
  std::optional<Item> FindItem(std::string_view key) override;
  PatronRecords& Patrons() override {
    RequireCatalogue();
    return *catalogue_->patrons;
  }

 private:
  // `row` must be positioned on a row of a statement that selects selected_columns, in that order.
  Item ReadItem(const Statement& row) const {
    Item item;
    item.key = row.Text(1);
    item.values.reserve(catalogue_->columns.size());
    for (std::size_t i = 0; i < catalogue_->columns.size(); ++i) {
      item.values.push_back(LoadValue(row, static_cast<int>(i) + 2, catalogue_->columns[i].kind));
    }
    return item;
  }
  void RequireCatalogue() const {
    if (!catalogue_) throw Error(folder_.string() + ": no catalogue has been built yet");
  }

  fs::path folder_;
  fs::path display_path_;
  std::shared_ptr<RowSetCache> row_sets_;
  // Both start as "missing", so the first Refresh that finds the files counts them as changed.
  FileIdentity catalogue_identity_;
  FileIdentity display_identity_;
  std::unique_ptr<Catalogue> catalogue_;
  DisplaySnapshot snapshot_;
  ResolvedDisplay display_;
  const std::vector<ColumnInfo> no_columns_;
  const std::vector<Category> no_categories_;
};

bool SqliteReader::Refresh() {
  fs::path generation;
  FileIdentity catalogue_now;
  std::unique_ptr<Catalogue> catalogue;
  // At most three attempts; the loop stops without loading when the generation is unchanged or
  // none exists.
  for (int attempt = 1;; ++attempt) {
    generation = CurrentGeneration(folder_);
    catalogue_now = generation.empty() ? FileIdentity{} : IdentityOf(generation);
    if (catalogue_now == catalogue_identity_ || !catalogue_now.exists) break;
    try {
      // Load first, swap after: a catalogue that fails to open leaves the reader as it was.
      catalogue = LoadCatalogue(generation, row_sets_);
      break;
    } catch (const Error&) {
      // An ingest that finished meanwhile removes the generation it replaced: look again.
      if (attempt == 3 || CurrentGeneration(folder_) == generation) throw;
    }
  }
  const FileIdentity display_now = IdentityOf(display_path_);
  // When the generation has vanished, this is true while `catalogue` is still null, so the loaded
  // catalogue is dropped.
  const bool catalogue_changed = catalogue_now != catalogue_identity_;
  const bool display_changed = display_now != display_identity_;
  if (!catalogue_changed && !display_changed) return false;
  DisplaySnapshot snapshot;
  // display.db is read before anything is swapped, so a failure here leaves the reader as it was;
  // a missing file leaves the snapshot at its defaults.
  if (display_changed && display_now.exists) {
    Database db(display_path_, Database::Mode::kReadOnlyImmutable, display_path_.string());
    snapshot = ReadDisplaySnapshot(db);
  }
  if (catalogue_changed) {
    catalogue_ = std::move(catalogue);
    catalogue_identity_ = catalogue_now;
  }
  if (display_changed) {
    snapshot_ = std::move(snapshot);
    display_identity_ = display_now;
  }
  // Resolution depends on both the columns and the display settings, so it runs after either one
  // changes; without a catalogue only the settings are kept.
  display_ = catalogue_ ? ResolveDisplay(snapshot_.settings, snapshot_.entries, catalogue_->columns,
                                         catalogue_->category_column)
                        : ResolvedDisplay{.settings = snapshot_.settings};
  return true;
}

ItemPage SqliteReader::Search(const SearchRequest& request) {
  RequireCatalogue();
  const KeywordHits hits = catalogue_->search->Find(request, display_.keyword_fields);
  ItemPage page{.total = hits.total, .total_is_lower_bound = hits.total_is_lower_bound};
  Statement& item = *catalogue_->item_by_rowid;
  // A row id that the library table does not hold is skipped, so the page can have fewer items
  // than hits.rows.
  for (const std::int64_t row : hits.rows) {
    item.Reset();
    item.Bind(1, row);
    if (item.Step()) page.items.push_back(ReadItem(item));
  }
  // Leaves the shared statement reset and its bindings cleared for the next call.
  item.Reset();
  return page;
}

ItemPage SqliteReader::Browse(std::optional<std::int64_t> category, std::size_t offset,
                              std::size_t limit) {
  RequireCatalogue();
  ItemPage page;
  if (category) {
    // An id that is not among the categories leaves total at ItemPage's default.
    for (const Category& known : catalogue_->categories) {
      if (known.id == *category) page.total = known.items;
    }
  } else {
    page.total = catalogue_->items;
  }
  // The parameters are numbered so that ?3 is bound only when the WHERE clause is present; the SQL
  // varies, so the statement is prepared on each call and finalised at return.
  Statement rows(*catalogue_->db, "SELECT " + catalogue_->selected_columns + " FROM library" +
                                      (category ? " WHERE category = ?3" : "") +
                                      " ORDER BY rowid LIMIT ?1 OFFSET ?2");
  // The page size is capped at kMaxPageSize whatever the caller asks for.
  rows.Bind(1, static_cast<std::int64_t>(std::min(limit, kMaxPageSize)));
  rows.Bind(2, static_cast<std::int64_t>(offset));
  if (category) rows.Bind(3, *category);
  while (rows.Step()) page.items.push_back(ReadItem(rows));
  return page;
}

std::optional<Item> SqliteReader::FindItem(std::string_view key) {
  RequireCatalogue();
  Statement& item = *catalogue_->item_by_key;
  item.Reset();
  // The key is bound as a copy, so the caller's buffer need not outlive the step; with duplicate
  // keys the query's ORDER BY rowid LIMIT 1 returns the earliest row.
  item.BindText(1, key);
  std::optional<Item> found;
  if (item.Step()) found = ReadItem(item);
  item.Reset();
  return found;
}

}  // namespace

std::vector<ColumnInfo> ReadLibraryColumns(const fs::path& path) {
  // Uses its own connection, closed when the function returns.
  Database db(path, Database::Mode::kReadOnlyImmutable, path.string());
  return LibraryColumns(db);
}

std::unique_ptr<CatalogueReader> OpenSqliteReader(const fs::path& folder,
                                                  std::shared_ptr<RowSetCache> row_sets) {
  return std::make_unique<SqliteReader>(folder, std::move(row_sets));
}

}  // namespace shelvex::host::catalogue::internal
