/*
 * Turns a site address's query parameters into a PageQuery and back into URL parameters.
 * ReadPageQuery reads each parameter once and replaces any out-of-bounds value with an empty or
 * absent one instead of failing. ParamsOf writes back the user, search text, category and page,
 * but not the item.
 */
#include "server/site/page_query.h"

#include <algorithm>

#include "server/site/html_text.h"

namespace shelvex::host::site {

namespace {

// A whole number of at most `max_digits` digits, or nullopt.
std::optional<std::int64_t> SmallNumber(const std::string& text, std::size_t max_digits) {
  // Nine digits stay below 10^9, so the accumulation cannot overflow int64.
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string Bounded(std::string value) { return value.size() > kMaxKeyBytes ? "" : value; }

}  // namespace

PageQuery ReadPageQuery(const http::Request& request) {
  PageQuery query;
  query.user = Bounded(request.Param("user"));
  query.text = ValidUtf8(request.Param("q"), kMaxSearchBytes);
  query.category = SmallNumber(request.Param("cat"), 9);
  if (std::optional<std::int64_t> page = SmallNumber(request.Param("page"), 6)) {
    // Six digits allow up to 999999, which is clamped to kMaxPage; "0" becomes page 1.
    query.page = static_cast<int>(std::clamp<std::int64_t>(*page, 1, kMaxPage));
  }
  query.item = Bounded(request.Param("item"));
  return query;
}

UrlParams ParamsOf(const PageQuery& query) {
  // Page 1 and an absent category give empty values.
  return {{"user", query.user},
          {"q", query.text},
          {"cat", query.category ? std::to_string(*query.category) : ""},
          {"page", query.page > 1 ? std::to_string(query.page) : ""}};
}

}  // namespace shelvex::host::site
