#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/http/request.h"
#include "server/site/url.h"

namespace shelvex::host::site {

// The longest search text taken, in bytes; the rest is dropped.
inline constexpr std::size_t kMaxSearchBytes = 200;
// Longer values cannot name an account, a category or an item.
inline constexpr std::size_t kMaxKeyBytes = 200;
// Items a page shows, and the last page a list goes to (the first 10,000 items).
inline constexpr int kPageSize = 20;
inline constexpr int kMaxPage = 500;

// What a site address asks for: /?user=U&q=TEXT&cat=ID&page=N&item=KEY. Values out of bounds are
// taken as absent (or cut, for the search text), never refused, so an edited address still
// shows a page.
struct PageQuery {
  std::string user;
  std::string text;  // valid UTF-8, at most kMaxSearchBytes
  std::optional<std::int64_t> category;
  int page = 1;      // 1 to kMaxPage
  std::string item;  // the selected item's key; empty: none
};

PageQuery ReadPageQuery(const http::Request& request);

// The parameters that give back `query` (less those left out), for SiteUrl.
UrlParams ParamsOf(const PageQuery& query);

}  // namespace shelvex::host::site
