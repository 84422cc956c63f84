#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "server/catalogue/catalogue_store.h"

namespace shelvex::host::catalogue::internal {

class RowSetCache;

// The reader of one catalogue folder (see schema.h): immutable connections to catalogue.db and
// display.db, reopened by Refresh() when either file has been replaced since. Its searches keep
// the row sets of common words in `row_sets`, which readers share.
std::unique_ptr<CatalogueReader> OpenSqliteReader(const std::filesystem::path& folder,
                                                  std::shared_ptr<RowSetCache> row_sets);

// The library columns of the catalogue file `path`, each marked searchable when the keyword index
// holds it. Throws Error when the file cannot be read.
std::vector<ColumnInfo> ReadLibraryColumns(const std::filesystem::path& path);

}  // namespace shelvex::host::catalogue::internal
