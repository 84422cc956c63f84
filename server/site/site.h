#pragma once

#include <functional>
#include <string>

#include "server/catalogue/catalogue_store.h"
#include "server/http/request.h"
#include "server/http/response.h"
#include "server/http/router.h"
#include "server/site/covers.h"
#include "server/site/page_answers.h"
#include "server/site/page_model.h"
#include "server/site/page_query.h"
#include "server/site/patron_access.h"
#include "server/site/patron_site.h"
#include "server/site/reader_pool.h"

namespace shelvex::host {
class AccountStore;
class HitCounter;
}  // namespace shelvex::host

namespace shelvex::host::site {

struct LibraryContext;

// The public web library: each account's catalogue as server-rendered pages, with its stylesheet
// and images. Routes, GET (and HEAD) unless marked:
//   /?user=U[&q=TEXT][&cat=ID][&page=N][&item=KEY]   the main page: search, browse, selected item
//   /details?user=U&item=KEY[&q=..&cat=..&page=..]   the details page of an item
//   /cover?user=U&isbn=ISBN                          a cover image kept on this server
//   /static/site.css, /static/cover.svg, /static/icon.svg
// and a patron's (see PatronSite):
//   /sign-in?user=U[&item=KEY], POST /sign-in?user=U  the sign-in form and its answer
//   /loans?user=U, /reservations?user=U              the patron's loans and fines, reservations
//   POST /reserve?user=U, POST /withdraw?user=U      reserve an item, withdraw a reservation
//   POST /sign-out?user=U
// Forms are sent as application/x-www-form-urlencoded bodies; card numbers and second values never
// appear in an address, so never in the request log. An unknown library gets a 404 page, one that
// is off line a 503 page, a catalogue that cannot be read a 500 page (the cause goes to the
// request log). Each page of an on-line library counts one hit. Every answer carries a
// Content-Security-Policy that allows no script, and nothing of the uploaded files is ever served
// as it is.
class Site final {
 public:
  // All must outlive the site.
  Site(const AccountStore& store, catalogue::CatalogueStore& catalogues, HitCounter& hits,
       const CoverSources& covers, const SiteSecurity& security);
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  const http::Router& router() const { return router_; }

 private:
  using PageBuilder = std::function<http::Response(const LibraryContext&)>;
  using PatronPage = http::Response (PatronSite::*)(const LibraryContext&, const http::Request&);

  http::Response LibraryPage(const http::Request& request, const PageBuilder& build);
  void AddPatronRoute(const char* method, const char* path, PatronPage page);
  PatronContext PatronContextOf(const http::Request& request, const Account& account,
                                catalogue::CatalogueReader& reader);
  http::Response MainPage(const LibraryContext& library, const PageQuery& query);
  http::Response DetailsPage(const LibraryContext& library, const PageQuery& query);
  http::Response CoverImage(const http::Request& request);

  const AccountStore& store_;
  HitCounter& hits_;
  Covers covers_;
  ReaderPool readers_;
  PageAnswers answers_;
  PatronAccess access_;
  PatronSite patrons_;
  http::Router router_;
};

}  // namespace shelvex::host::site
