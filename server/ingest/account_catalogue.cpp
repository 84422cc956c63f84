#include "server/ingest/account_catalogue.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "server/accounts/account_store.h"
#include "server/catalogue/sqlite_catalogue_store.h"
#include "server/internal/atomic_file.h"
#include "server/internal/text_escape.h"

namespace shelvex::host {

namespace {

namespace fs = std::filesystem;

// Which upload the catalogue was built from, beside the account file: "LAST_UPLOAD
// LAST_OPTIONS_UPLOAD CODE_PAGE linked ROLE=COLUMN ...": the account's choice of the role tables'
// columns too, since they decide how the tables are linked. ("linked" marks catalogues whose role
// tables are linked to items and borrowers; those built before are built again.)
constexpr char kStampFile[] = "catalogue.stamp";

std::string StampOf(const Account& account) {
  std::string stamp = std::to_string(account.last_upload) + " " +
                      std::to_string(account.last_options_upload) + " " + CodePageOf(account) +
                      " linked";
  for (const auto& [role, column] : account.patron_columns) stamp += " " + role + "=" + column;
  return stamp + "\n";
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

std::string Describe(const catalogue::IngestReport& report) {
  std::string text =
      std::to_string(report.items) + " items, " + std::to_string(report.categories) + " categories";
  for (const auto& [table, rows] : report.tables) {
    if (table != "library") text += ", " + table + " " + std::to_string(rows);
  }
  text += " in " + Seconds(report.seconds);
  for (const std::string& note : report.notes) text += "; " + note;
  return text;
}

}  // namespace

std::unique_ptr<catalogue::CatalogueStore> OpenCatalogues(const AccountStore& store) {
  return std::make_unique<catalogue::SqliteCatalogueStore>(
      [&store](std::string_view user) { return store.CatalogueFolder(user); });
}

UpdateOutcome UpdateAccountCatalogue(const AccountStore& store,
                                     catalogue::CatalogueStore& catalogues, const std::string& user,
                                     UpdateKind kind) {
  const std::string shown = "catalogue of \"" + internal::Printable(user) + "\"";
  try {
    std::optional<Account> account;
    fs::path snapshot;
    {
      StoreLock lock(store);
      account = store.Find(user);
      if (!account) return {false, shown + ": not updated: the account was removed"};
      snapshot = store.SnapshotFiles(user);
    }
    FolderRemover remove_snapshot(snapshot);
    catalogue::IngestOptions options;
    options.code_page = CodePageOf(*account);
    options.patron_columns = account->patron_columns;
    std::string done;
    if (kind == UpdateKind::kFull) {
      done = shown + " built: " + Describe(catalogues.Ingest(user, snapshot, options));
    } else {
      catalogues.UpdateDisplay(user, snapshot, options);
      done = shown + ": display settings taken";
    }
    // A display update does not make up for a full upload whose data was never taken in.
    const fs::path stamp = store.AccountFolder(user) / kStampFile;
    if (kind == UpdateKind::kFull || internal::ReadFileIfPresent(stamp).starts_with(
                                         std::to_string(account->last_upload) + " ")) {
      internal::ReplaceFileAtomically(stamp, StampOf(*account));
    }
    return {true, done};
  } catch (const std::exception& failure) {
    return {false, shown + " not updated, the previous one stays: " + failure.what()};
  }
}

std::vector<std::string> AccountsBehindTheirUploads(const AccountStore& store) {
  std::vector<std::string> behind;
  for (const std::string& user : store.Users()) {
    std::optional<Account> account = store.Find(user);
    if (!account || account->last_upload == 0) continue;
    if (internal::ReadFileIfPresent(store.AccountFolder(user) / kStampFile) != StampOf(*account)) {
      behind.push_back(user);
    }
  }
  return behind;
}

}  // namespace shelvex::host
