#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/ingest/catalogue_updates.h"

namespace shelvex::host {

class AccountStore;
namespace catalogue {
class CatalogueStore;
}

// The catalogues of the store's accounts, each in the account's catalogue folder.
std::unique_ptr<catalogue::CatalogueStore> OpenCatalogues(const AccountStore& store);

// Brings an account's catalogue up to date with its uploaded files: a full update builds it anew
// (CatalogueStore::Ingest), a display update takes the new display settings and field lists
// (UpdateDisplay). It works on a snapshot of the files taken under the store's lock, so uploads
// may replace them meanwhile, and reads the account's code page from its settings. A failure
// keeps the previous catalogue. Gives the line for the server's log either way; throws nothing.
struct UpdateOutcome {
  bool ok = false;
  std::string message;
};
UpdateOutcome UpdateAccountCatalogue(const AccountStore& store,
                                     catalogue::CatalogueStore& catalogues, const std::string& user,
                                     UpdateKind kind);

// The accounts whose catalogue was not built from their latest upload (an update cut short when
// the server stopped, a store from before catalogues were built, a changed code page), to be
// updated when the server starts.
std::vector<std::string> AccountsBehindTheirUploads(const AccountStore& store);

}  // namespace shelvex::host
