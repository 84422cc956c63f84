#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shelvex::host::site {

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") as %XX, so that a value
// stays one value wherever it is put in an address.
std::string PercentEncode(std::string_view text);

using UrlParams = std::vector<std::pair<std::string_view, std::string>>;

// The one way the site builds its own addresses: `path` followed by the parameters with a value,
// in order, each name and value percent-encoded: SiteUrl("/", {{"user", "Oak Hill"}, {"q", ""}})
// gives "/?user=Oak%20Hill". The result still needs HTML escaping where a page shows it.
std::string SiteUrl(std::string_view path, const UrlParams& params);

// A value from a table that may become a link to another site: an absolute http: or https:
// address (scheme in any case) without blanks or control characters, returned with its blanks
// around it trimmed and any byte outside printable ASCII percent-encoded. Anything else
// (javascript:, data:, a relative address, plain text) gives nullopt and is shown as text.
std::optional<std::string> ExternalLink(std::string_view value);

// The origin ("https://covers.example.org") of an absolute http: or https: address, or nullopt.
std::optional<std::string> OriginOf(std::string_view url);

}  // namespace shelvex::host::site
