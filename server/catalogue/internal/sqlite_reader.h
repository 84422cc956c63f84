#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "server/catalogue/catalogue_store.h"

namespace shelvex::host::catalogue::internal {

// The reader of one catalogue folder (see schema.h): immutable connections to catalogue.db and
// display.db, reopened by Refresh() when either file has been replaced since.
std::unique_ptr<CatalogueReader> OpenSqliteReader(const std::filesystem::path& folder);

// The library columns of the catalogue file `path`, each marked searchable when the keyword index
// holds it. Throws Error when the file cannot be read.
std::vector<ColumnInfo> ReadLibraryColumns(const std::filesystem::path& path);

}  // namespace shelvex::host::catalogue::internal
