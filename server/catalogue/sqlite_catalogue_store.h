#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "server/catalogue/catalogue_store.h"

namespace shelvex::host::catalogue {

namespace internal {
class RowSetCache;
}

// The embedded store: each account's catalogue is a folder of SQLite files that are built beside
// the current ones and renamed over them when complete, so readers switch from one whole catalogue
// to the next and never wait for a writer. `folder_of` gives the catalogue folder of an account
// (created when needed).
class SqliteCatalogueStore final : public CatalogueStore {
 public:
  using FolderOf = std::function<std::filesystem::path(std::string_view account)>;
  explicit SqliteCatalogueStore(FolderOf folder_of);

  IngestReport Ingest(std::string_view account, const std::filesystem::path& files_folder,
                      const IngestOptions& options) override;
  void UpdateDisplay(std::string_view account, const std::filesystem::path& files_folder,
                     const IngestOptions& options) override;
  std::unique_ptr<CatalogueReader> OpenReader(std::string_view account) override;

 private:
  FolderOf folder_of_;
  std::shared_ptr<internal::RowSetCache> row_sets_;  // shared by all its readers
};

}  // namespace shelvex::host::catalogue
