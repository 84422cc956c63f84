#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/accounts/account.h"
#include "server/catalogue/catalogue_store.h"
#include "server/patrons/session_table.h"
#include "server/patrons/web_reservations.h"
#include "server/site/covers.h"
#include "server/site/page_model.h"
#include "server/site/page_query.h"

namespace shelvex::host::site {

// What the patron side of a library's pages is built from, for one request.
struct PatronContext {
  bool sign_in = false;                           // the library lets patrons sign in
  bool loans = false;                             // ... and see their loans and fines
  bool reservations = false;                      // ... and reserve items
  std::optional<patrons::PatronSession> session;  // signed in to this library
  std::vector<patrons::WebReservation> web;       // the reservations made on the site
};

// What the pages of one library are built from, for one request. The reader has been refreshed
// and holds a catalogue.
struct LibraryContext {
  const Account& account;
  catalogue::CatalogueReader& reader;
  const Covers& covers;
  const PatronContext& patron;
};

PageFrame FrameOf(const LibraryContext& library, const std::string& title);

// The main page: a search, a category or the whole catalogue, a page of it, and the selected item.
CataloguePage BuildCataloguePage(const LibraryContext& library, const PageQuery& query);

// The details page of the item `query.item`; nullopt when there is no such item.
std::optional<DetailsPage> BuildDetailsPage(const LibraryContext& library, const PageQuery& query);

}  // namespace shelvex::host::site
