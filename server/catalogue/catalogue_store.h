#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue/display_settings.h"
#include "server/catalogue/patron_columns.h"
#include "server/catalogue/patron_records.h"
#include "server/catalogue/value.h"

namespace shelvex::host::catalogue {

// A column of the library table, as the pages name and show it.
struct ColumnInfo {
  std::string name;        // the table's field name, UTF-8
  std::string field_type;  // the packet's type: "string", "i4", "date", "bin.hex", ...
  std::string subtype;     // "Text" for a memo, "Money", ...; may be empty
  ValueKind kind = ValueKind::kText;
  int width = 0;
  int decimals = 0;
  bool searchable = false;  // its words are in the keyword index
};

// The display settings with each field list resolved to library columns (0-based positions into
// Columns()). An entry names a column by its name, ignoring case, else by its line in the field
// names file; entries that name no column are left out, and so is a second entry for one column.
struct ResolvedDisplay {
  DisplaySettings settings;
  std::vector<std::size_t> grid_columns;    // columns.txt
  std::vector<std::size_t> detail_fields;   // details.txt
  std::vector<std::size_t> details_page;    // det_pg.txt
  std::vector<std::size_t> keyword_fields;  // keyflds.txt, searchable columns only; empty: all
  std::optional<std::size_t> link_column;   // the column `link_field` names
  std::optional<std::size_t> category_column;
};

struct Category {
  std::int64_t id = 0;  // stable within one catalogue: the category's place in cat.txt
  std::string name;
  std::int64_t items = 0;
};

// An item of the catalogue with every field of the library table, in column order.
struct Item {
  std::string key;  // the value of the key column as text: what links and reservations name
  std::vector<Value> values;
};

struct ItemPage {
  std::int64_t total = 0;             // items that match, over all pages
  bool total_is_lower_bound = false;  // a search counts at most kMaxCountedMatches
  std::vector<Item> items;
};

struct SearchRequest {
  std::string text;                      // what the patron typed; any text is safe
  std::optional<std::int64_t> category;  // only items of this category
  std::size_t offset = 0;
  std::size_t limit = 20;  // at most kMaxPageSize
};

inline constexpr std::size_t kMaxPageSize = 200;
inline constexpr std::size_t kMaxRankedMatches = 2500;
inline constexpr std::size_t kMaxCountedMatches = 10000;

// The read side of one account's catalogue, for one thread: it holds its own connections. Every
// call answers from the catalogue current at the last Refresh(), so the calls that build one page
// agree with each other even when an ingest switches catalogues in between.
class CatalogueReader {
 public:
  virtual ~CatalogueReader() = default;

  // Takes up the catalogue and display settings built since the last call, if any; gives true
  // when something changed. Call it once at the start of each page.
  virtual bool Refresh() = 0;
  // False until a catalogue has been built for the account.
  virtual bool HasCatalogue() const = 0;

  virtual const ResolvedDisplay& Display() const = 0;
  virtual const std::vector<ColumnInfo>& Columns() const = 0;
  virtual const std::vector<Category>& Categories() const = 0;

  // Items with all the words of `request.text` in the keyword search fields: a word of three
  // letters or more also matches longer words it begins, letters with and without diacritics
  // match alike, case is ignored. Best first when at most kMaxRankedMatches items match, else in
  // catalogue order (so many matches say little about which is best, and scoring them all would
  // take too long); counted up to kMaxCountedMatches. Text with no word in it matches nothing.
  virtual ItemPage Search(const SearchRequest& request) = 0;
  // Items in catalogue order, of one category or of all.
  virtual ItemPage Browse(std::optional<std::int64_t> category, std::size_t offset,
                          std::size_t limit) = 0;
  // The first item whose key is `key`.
  virtual std::optional<Item> FindItem(std::string_view key) = 0;
  // The loans, reservations, borrowers and fines uploaded with the catalogue, from the same
  // Refresh().
  virtual PatronRecords& Patrons() = 0;
};

// What an ingest did, for the server's log.
struct IngestReport {
  std::int64_t items = 0;
  std::vector<std::pair<std::string, std::int64_t>> tables;  // role table and its rows
  std::int64_t categories = 0;
  double seconds = 0;
  std::vector<std::string> notes;  // what the server's log should tell the library's host
};

struct IngestOptions {
  // The code page of the manager's 8-bit text (its system's ANSI code page), an ICU name.
  std::string code_page = "windows-1252";
  // The account's own choice of the role tables' columns (see patron_columns.h).
  PatronColumnChoices patron_columns;
};

// The catalogues of all accounts. An implementation keeps the data where it likes (a folder of
// SQLite files per account today; a database server could serve a hosting provider later). Ingest
// and UpdateDisplay for one account are serialised with each other, also across processes; readers
// never wait for them.
class CatalogueStore {
 public:
  virtual ~CatalogueStore() = default;

  // Builds the account's catalogue from the files of an accepted full upload in `files_folder`
  // (library.xml and the other role tables, cat.txt, the field lists, library.lab, db_upl.ini) and
  // makes it current in one step once complete. On any failure (a damaged packet, a full disk) the
  // previous catalogue stays current and Error "<file>: <cause>" is thrown.
  virtual IngestReport Ingest(std::string_view account, const std::filesystem::path& files_folder,
                              const IngestOptions& options) = 0;
  // Takes new display settings and field lists from `files_folder` after an options-only upload,
  // without touching the catalogue's data, unless the keyword search fields changed: the keyword
  // index holds only those, so it is then built again like Ingest does, from the packets the
  // last full upload left in `files_folder` (seconds for a large catalogue; the old index serves
  // meanwhile). Throws as Ingest does.
  virtual void UpdateDisplay(std::string_view account, const std::filesystem::path& files_folder,
                             const IngestOptions& options) = 0;
  virtual std::unique_ptr<CatalogueReader> OpenReader(std::string_view account) = 0;
};

}  // namespace shelvex::host::catalogue
