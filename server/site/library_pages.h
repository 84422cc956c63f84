#pragma once

#include <string>

#include "server/accounts/account.h"
#include "server/catalogue/catalogue_store.h"
#include "server/site/covers.h"
#include "server/site/page_model.h"
#include "server/site/page_query.h"

namespace shelvex::host::site {

// What the pages of one library are built from, for one request. The reader has been refreshed
// and holds a catalogue.
struct LibraryContext {
  const Account& account;
  catalogue::CatalogueReader& reader;
  const Covers& covers;
};

PageFrame FrameOf(const LibraryContext& library, const std::string& title);

// The main page: a search, a category or the whole catalogue, a page of it, and the selected item.
CataloguePage BuildCataloguePage(const LibraryContext& library, const PageQuery& query);

// The details page of the item `query.item`; nullopt when there is no such item.
std::optional<DetailsPage> BuildDetailsPage(const LibraryContext& library, const PageQuery& query);

}  // namespace shelvex::host::site
