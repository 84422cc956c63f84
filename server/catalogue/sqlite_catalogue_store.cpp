#include "server/catalogue/sqlite_catalogue_store.h"

#include "server/catalogue/internal/catalogue_builder.h"
#include "server/catalogue/internal/display_resolution.h"
#include "server/catalogue/internal/display_snapshot.h"
#include "server/catalogue/internal/file_publish.h"
#include "server/catalogue/internal/row_set_cache.h"
#include "server/catalogue/internal/schema.h"
#include "server/catalogue/internal/sqlite_reader.h"

namespace shelvex::host::catalogue {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOptionsFile = "db_upl.ini";
// What the readers may keep of the keyword index's common words, for all accounts together.
constexpr std::size_t kRowSetCacheBytes = std::size_t{32} << 20;

internal::DisplaySnapshot ReadSnapshot(const fs::path& files_folder, const IngestOptions& options) {
  internal::DisplaySnapshot snapshot;
  snapshot.settings =
      ReadDisplaySettings(FindFileIgnoringCase(files_folder, kOptionsFile), options.code_page);
  snapshot.entries = ReadFieldListEntries(files_folder, options.code_page);
  return snapshot;
}

void PublishDisplay(const fs::path& folder, const internal::DisplaySnapshot& snapshot) {
  internal::BuildFile build(folder / internal::kDisplayFile);
  internal::WriteDisplaySnapshot(build.path(), snapshot);
  build.Publish();
}

// Whether the catalogue in `folder` indexes other columns than `entries` ask for.
bool KeywordFieldsChanged(const fs::path& folder, const FieldListEntries& entries) {
  const fs::path generation = internal::CurrentGeneration(folder);
  if (generation.empty()) return false;
  const fs::path catalogue = generation / internal::kCatalogueFile;
  std::vector<ColumnInfo> columns = internal::ReadLibraryColumns(catalogue);
  std::vector<std::size_t> indexed;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].searchable) indexed.push_back(i);
    columns[i].searchable = internal::IsSearchable(columns[i].kind);
  }
  return internal::KeywordIndexColumns(entries, columns) != indexed;
}

IngestReport IngestLocked(const fs::path& folder, const fs::path& files_folder,
                          const IngestOptions& options) {
  internal::RemoveLeftoverBuilds(folder);
  internal::BuildFolder build(folder);
  IngestReport report = internal::BuildCatalogue(files_folder, build.path(), options);
  // The display settings go first: until the data follows, they are resolved against the previous
  // catalogue's columns, which a page shows correctly either way.
  PublishDisplay(folder, ReadSnapshot(files_folder, options));
  build.Publish();
  return report;
}

}  // namespace

SqliteCatalogueStore::SqliteCatalogueStore(FolderOf folder_of)
    : folder_of_(std::move(folder_of)),
      row_sets_(std::make_shared<internal::RowSetCache>(kRowSetCacheBytes)) {}

IngestReport SqliteCatalogueStore::Ingest(std::string_view account, const fs::path& files_folder,
                                          const IngestOptions& options) {
  const fs::path folder = folder_of_(account);
  internal::WriterLock lock(folder);
  return IngestLocked(folder, files_folder, options);
}

void SqliteCatalogueStore::UpdateDisplay(std::string_view account, const fs::path& files_folder,
                                         const IngestOptions& options) {
  const fs::path folder = folder_of_(account);
  internal::WriterLock lock(folder);
  const internal::DisplaySnapshot snapshot = ReadSnapshot(files_folder, options);
  // The keyword index holds only the keyword fields, so other ones mean building it again, from
  // the packets the full upload left in the files folder.
  if (KeywordFieldsChanged(folder, snapshot.entries)) {
    IngestLocked(folder, files_folder, options);
  } else {
    PublishDisplay(folder, snapshot);
  }
}

std::unique_ptr<CatalogueReader> SqliteCatalogueStore::OpenReader(std::string_view account) {
  return internal::OpenSqliteReader(folder_of_(account), row_sets_);
}

}  // namespace shelvex::host::catalogue
