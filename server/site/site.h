#pragma once

#include <string>

#include "server/catalogue/catalogue_store.h"
#include "server/http/request.h"
#include "server/http/response.h"
#include "server/http/router.h"
#include "server/site/covers.h"
#include "server/site/page_model.h"
#include "server/site/page_query.h"
#include "server/site/reader_pool.h"

namespace shelvex::host {
class AccountStore;
class HitCounter;
}  // namespace shelvex::host

namespace shelvex::host::site {

struct LibraryContext;

// The public web library: each account's catalogue as server-rendered pages, with its stylesheet
// and images. Routes, all GET (and HEAD):
//   /?user=U[&q=TEXT][&cat=ID][&page=N][&item=KEY]   the main page: search, browse, selected item
//   /details?user=U&item=KEY[&q=..&cat=..&page=..]   the details page of an item
//   /cover?user=U&isbn=ISBN                          a cover image kept on this server
//   /static/site.css, /static/cover.svg, /static/icon.svg
// An unknown library gets a 404 page, one that is off line a 503 page, a catalogue that cannot be
// read a 500 page (the cause goes to the request log). Each main or details page of an on-line
// library counts one hit. Every answer carries a Content-Security-Policy that allows no script,
// and nothing of the uploaded files is ever served as it is.
class Site final {
 public:
  // All must outlive the site.
  Site(const AccountStore& store, catalogue::CatalogueStore& catalogues, HitCounter& hits,
       const CoverSources& covers);
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  const http::Router& router() const { return router_; }

 private:
  using PageBuilder = http::Response (Site::*)(const LibraryContext&, const PageQuery&);

  http::Response LibraryPage(const http::Request& request, PageBuilder build);
  http::Response MainPage(const LibraryContext& library, const PageQuery& query);
  http::Response DetailsPage(const LibraryContext& library, const PageQuery& query);
  http::Response CoverImage(const http::Request& request);
  http::Response Message(int status, const PageFrame& frame, std::string heading,
                         std::vector<std::string> paragraphs, std::string note);
  http::Response Html(int status, std::string html, std::string note) const;

  const AccountStore& store_;
  HitCounter& hits_;
  Covers covers_;
  ReaderPool readers_;
  std::string page_policy_;
  http::Router router_;
};

}  // namespace shelvex::host::site
