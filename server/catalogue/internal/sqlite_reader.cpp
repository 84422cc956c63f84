#include "server/catalogue/internal/sqlite_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/error.h"
#include "server/catalogue/internal/display_resolution.h"
#include "server/catalogue/internal/display_snapshot.h"
#include "server/catalogue/internal/fts_query.h"
#include "server/catalogue/internal/schema.h"
#include "server/catalogue/internal/sqlite.h"

namespace shelvex::host::catalogue::internal {

namespace fs = std::filesystem;

namespace {

// Which file a path named when it was opened: a replaced file has a new inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool exists = false;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return {status.st_dev, status.st_ino, true};
}

// One opened catalogue.db with what every page needs of it.
struct Catalogue {
  std::unique_ptr<Database> db;
  std::vector<ColumnInfo> columns;
  std::vector<Category> categories;
  std::optional<std::size_t> category_column;
  std::int64_t items = 0;
  std::string selected_columns;  // "rowid, item_key, c0, c1, ..."
  std::unique_ptr<Statement> item_by_rowid;
  std::unique_ptr<Statement> item_by_key;
};

std::int64_t Meta(Database& db, std::string_view key) {
  Statement meta(db, "SELECT value FROM meta WHERE key = ?");
  meta.BindText(1, key);
  return meta.Step() ? meta.Integer(0) : -1;
}

std::vector<ColumnInfo> LibraryColumns(Database& db) {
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

std::unique_ptr<Catalogue> LoadCatalogue(const fs::path& path) {
  auto catalogue = std::make_unique<Catalogue>();
  catalogue->db =
      std::make_unique<Database>(path, Database::Mode::kReadOnlyImmutable, path.string());
  Database& db = *catalogue->db;
  const std::int64_t format = Meta(db, "format");
  if (format != kFormatVersion) {
    throw Error(path.string() + ": catalogue format " + std::to_string(format) + ", expected " +
                std::to_string(kFormatVersion));
  }
  catalogue->items = Meta(db, "items");
  const std::int64_t category_column = Meta(db, "category_column");
  if (category_column >= 0) catalogue->category_column = static_cast<std::size_t>(category_column);
  catalogue->columns = LibraryColumns(db);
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
  return catalogue;
}

class SqliteReader final : public CatalogueReader {
 public:
  explicit SqliteReader(fs::path folder)
      : catalogue_path_(folder / kCatalogueFile), display_path_(folder / kDisplayFile) {
    Refresh();
  }

  bool Refresh() override;
  bool HasCatalogue() const override { return catalogue_ != nullptr; }
  const ResolvedDisplay& Display() const override { return display_; }
  const std::vector<ColumnInfo>& Columns() const override {
    return catalogue_ ? catalogue_->columns : no_columns_;
  }
  const std::vector<Category>& Categories() const override {
    return catalogue_ ? catalogue_->categories : no_categories_;
  }
  ItemPage Search(const SearchRequest& request) override;
  ItemPage Browse(std::optional<std::int64_t> category, std::size_t offset,
                  std::size_t limit) override;
  std::optional<Item> FindItem(std::string_view key) override;

 private:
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
    if (!catalogue_) throw Error(catalogue_path_.string() + ": no catalogue has been built yet");
  }

  fs::path catalogue_path_;
  fs::path display_path_;
  FileIdentity catalogue_identity_;
  FileIdentity display_identity_;
  std::unique_ptr<Catalogue> catalogue_;
  DisplaySnapshot snapshot_;
  ResolvedDisplay display_;
  const std::vector<ColumnInfo> no_columns_;
  const std::vector<Category> no_categories_;
};

bool SqliteReader::Refresh() {
  const FileIdentity catalogue_now = IdentityOf(catalogue_path_);
  const FileIdentity display_now = IdentityOf(display_path_);
  const bool catalogue_changed = catalogue_now != catalogue_identity_;
  const bool display_changed = display_now != display_identity_;
  if (!catalogue_changed && !display_changed) return false;
  // Load first, swap after: a file that fails to open leaves the reader as it was.
  std::unique_ptr<Catalogue> catalogue;
  if (catalogue_changed && catalogue_now.exists) catalogue = LoadCatalogue(catalogue_path_);
  DisplaySnapshot snapshot;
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
  display_ = catalogue_ ? ResolveDisplay(snapshot_.settings, snapshot_.entries, catalogue_->columns,
                                         catalogue_->category_column)
                        : ResolvedDisplay{.settings = snapshot_.settings};
  return true;
}

ItemPage SqliteReader::Search(const SearchRequest& request) {
  RequireCatalogue();
  ItemPage page;
  Database& db = *catalogue_->db;
  const std::vector<std::string> words = QueryWords(db.handle(), request.text);
  if (words.empty()) return page;
  // A column filter only when the keyword fields are fewer than the columns the index holds (an
  // ingest for new keyword fields is under way).
  std::vector<std::string> columns;
  const auto indexed = static_cast<std::size_t>(
      std::count_if(catalogue_->columns.begin(), catalogue_->columns.end(),
                    [](const ColumnInfo& column) { return column.searchable; }));
  if (display_.keyword_fields.size() < indexed) {
    for (std::size_t position : display_.keyword_fields) columns.push_back(ColumnSqlName(position));
  }
  const std::string match = MatchExpression(words, columns);
  // "+rowid": a filter on the matches, not a constraint the index would look up row by row.
  const std::string category_filter =
      request.category ? " AND +rowid IN (SELECT rowid FROM library WHERE category = ?2)" : "";

  Statement count(
      db, "SELECT count(*) FROM library_words WHERE library_words MATCH ?1" + category_filter);
  count.BindText(1, match);
  if (request.category) count.Bind(2, *request.category);
  if (count.Step()) page.total = count.Integer(0);
  if (page.total == 0) return page;

  // Ranking scores every match; past kMaxRankedMatches that costs more than a page may take.
  const bool ranked = page.total <= static_cast<std::int64_t>(kMaxRankedMatches);
  Statement hits(db, "SELECT rowid FROM library_words WHERE library_words MATCH ?1" +
                         category_filter + (ranked ? " ORDER BY rank" : " ORDER BY rowid") +
                         " LIMIT ?3 OFFSET ?4");
  hits.BindText(1, match);
  if (request.category) hits.Bind(2, *request.category);
  hits.Bind(3, static_cast<std::int64_t>(std::min(request.limit, kMaxPageSize)));
  hits.Bind(4, static_cast<std::int64_t>(request.offset));
  Statement& item = *catalogue_->item_by_rowid;
  while (hits.Step()) {
    item.Reset();
    item.Bind(1, hits.Integer(0));
    if (item.Step()) page.items.push_back(ReadItem(item));
  }
  item.Reset();
  return page;
}

ItemPage SqliteReader::Browse(std::optional<std::int64_t> category, std::size_t offset,
                              std::size_t limit) {
  RequireCatalogue();
  ItemPage page;
  if (category) {
    for (const Category& known : catalogue_->categories) {
      if (known.id == *category) page.total = known.items;
    }
  } else {
    page.total = catalogue_->items;
  }
  Statement rows(*catalogue_->db, "SELECT " + catalogue_->selected_columns + " FROM library" +
                                      (category ? " WHERE category = ?3" : "") +
                                      " ORDER BY rowid LIMIT ?1 OFFSET ?2");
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
  item.BindText(1, key);
  std::optional<Item> found;
  if (item.Step()) found = ReadItem(item);
  item.Reset();
  return found;
}

}  // namespace

std::vector<ColumnInfo> ReadLibraryColumns(const fs::path& path) {
  Database db(path, Database::Mode::kReadOnlyImmutable, path.string());
  return LibraryColumns(db);
}

std::unique_ptr<CatalogueReader> OpenSqliteReader(const fs::path& folder) {
  return std::make_unique<SqliteReader>(folder);
}

}  // namespace shelvex::host::catalogue::internal
