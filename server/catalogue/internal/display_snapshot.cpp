/*
 * Stores an upload's display settings and field lists in a small SQLite file and reads them back.
 * Three tables of member pointers drive both directions, so an entry added to a table is written
 * and read under the same key. Settings become key/value rows, and each list entry becomes a row
 * keyed by list name and index. A key that is missing from the file leaves the DisplaySettings
 * default in place.
 */
#include "server/catalogue/internal/display_snapshot.h"

#include <string>
#include <utility>

#include "server/catalogue/internal/schema.h"
#include "server/catalogue/internal/sqlite.h"

namespace shelvex::host::catalogue::internal {

namespace {

// The lists by the names they are stored under.
std::pair<const char*, std::vector<std::string> FieldListEntries::*> const kLists[] = {
    {"columns", &FieldListEntries::columns},
    {"details", &FieldListEntries::details},
    {"details_page", &FieldListEntries::details_page},
    {"keyword", &FieldListEntries::keyword},
    {"labels", &FieldListEntries::labels}};

// The settings as key and value text.
std::pair<const char*, std::string DisplaySettings::*> const kTexts[] = {
    {"header", &DisplaySettings::header},
    {"footer", &DisplaySettings::footer},
    {"link_field", &DisplaySettings::link_field}};
// Flags are written as 0 or 1, and any nonzero value reads back as true.
std::pair<const char*, bool DisplaySettings::*> const kFlags[] = {
    {"grid_img", &DisplaySettings::grid_img},
    {"selected_img", &DisplaySettings::selected_img},
    {"large_img", &DisplaySettings::large_img},
    {"allow_patron_info", &DisplaySettings::allow_patron_info},
    {"accept_reservations", &DisplaySettings::accept_reservations}};

}  // namespace

void WriteDisplaySnapshot(const std::filesystem::path& db_path, const DisplaySnapshot& snapshot) {
  Database db(db_path, Database::Mode::kCreate, std::string(kDisplayFile));
  // Journaling and disk syncs are off for this bulk load into a new file, and the whole load runs
  // in one transaction.
  db.Exec(
      "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
      "CREATE TABLE settings(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
      "CREATE TABLE field_lists(list TEXT, position INTEGER, entry TEXT,"
      " PRIMARY KEY(list, position)) WITHOUT ROWID;");
  Statement setting(db, "INSERT INTO settings(key, value) VALUES (?, ?)");
  const DisplaySettings& settings = snapshot.settings;
  for (const auto& [key, member] : kTexts)
    setting.BindText(1, key).BindText(2, settings.*member).Run();
  for (const auto& [key, member] : kFlags) {
    setting.BindText(1, key).Bind(2, std::int64_t{settings.*member}).Run();
  }
  // Enums are stored by their integer value, so renumbering GridLayout or GridFont changes what
  // existing files mean.
  setting.BindText(1, "layout").Bind(2, static_cast<std::int64_t>(settings.layout)).Run();
  setting.BindText(1, "grid_font").Bind(2, static_cast<std::int64_t>(settings.grid_font)).Run();
  Statement entry(db, "INSERT INTO field_lists(list, position, entry) VALUES (?, ?, ?)");
  for (const auto& [list, member] : kLists) {
    const std::vector<std::string>& entries = snapshot.entries.*member;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // The position is the entry's index in its vector: details = {"a","b"} gives the rows
      // (details,0,a) and (details,1,b).
      entry.BindText(1, list).Bind(2, static_cast<std::int64_t>(i)).BindText(3, entries[i]).Run();
    }
  }
  // After the commit the journal goes back to DELETE, so later writers to the file get a rollback
  // journal again.
  db.Exec("COMMIT; PRAGMA journal_mode=DELETE;");
}

DisplaySnapshot ReadDisplaySnapshot(Database& db) {
  DisplaySnapshot snapshot;
  DisplaySettings& settings = snapshot.settings;
  Statement setting(db, "SELECT value FROM settings WHERE key = ?");
  auto find = [&setting](const char* key) {
    // A Reset before each bind lets one prepared statement serve every key; the lambda returns
    // false when the key has no row.
    setting.Reset();
    setting.BindText(1, key);
    return setting.Step();
  };
  for (const auto& [key, member] : kTexts) {
    if (find(key)) settings.*member = std::string(setting.Text(0));
  }
  for (const auto& [key, member] : kFlags) {
    if (find(key)) settings.*member = setting.Integer(0) != 0;
  }
  if (find("layout")) settings.layout = static_cast<GridLayout>(setting.Integer(0));
  if (find("grid_font")) settings.grid_font = static_cast<GridFont>(setting.Integer(0));
  setting.Reset();
  Statement entry(db, "SELECT list, entry FROM field_lists ORDER BY list, position");
  while (entry.Step()) {
    for (const auto& [list, member] : kLists) {
      // Rows whose list name is not in kLists are skipped, and ordering by position rebuilds each
      // vector's order.
      if (entry.Text(0) == list) (snapshot.entries.*member).emplace_back(entry.Text(1));
    }
  }
  return snapshot;
}

}  // namespace shelvex::host::catalogue::internal
