/*
 * Decides for each request whether the patron came over HTTPS and from what address. The forwarded
 * headers count only when the peer is a listed proxy. It also builds the Set-Cookie values for the
 * session and the sign-in form token. The session table is capped at kMaxSessions and uses the
 * configured idle time. The session table and the sign-in limits share one clock. Two free
 * functions read urlencoded form bodies.
 */
#include "server/site/patron_access.h"

#include "server/patrons/random_token.h"

namespace shelvex::host::site {

namespace {

constexpr char kSessionCookie[] = "session";
constexpr char kSignInCookie[] = "signin";
// Sessions open at once; more end those idle longest.
constexpr std::size_t kMaxSessions = 20'000;

// "a, b, c" gives "c"; a value without a comma is returned whole, trimmed.
std::string_view LastListItem(std::string_view list) {
  const std::size_t comma = list.rfind(',');
  return http::TrimBlanks(comma == std::string_view::npos ? list : list.substr(comma + 1));
}

}  // namespace

// security_ is declared before sessions_, so it is already initialised when sessions_ reads its
// idle time.
PatronAccess::PatronAccess(SiteSecurity security, patrons::SteadyClock clock)
    : security_(std::move(security)),
      sessions_(security_.idle, kMaxSessions, clock),
      limits_(patrons::SignInLimitSettings{}, clock) {}

bool PatronAccess::IsHttps(const http::Request& request) const {
  // With --site-https every request counts as HTTPS, whatever its headers say.
  if (security_.https) return true;
  if (!security_.trusted_proxies.Contains(request.peer)) return false;
  const std::optional<std::string> proto = request.Header("X-Forwarded-Proto");
  // Only the last entry counts, since earlier ones come from whoever sent the request to the
  // proxy.
  return proto && http::EqualsIgnoringCase(LastListItem(*proto), "https");
}

std::string PatronAccess::ClientAddress(const http::Request& request) const {
  if (security_.trusted_proxies.Contains(request.peer)) {
    if (const std::optional<std::string> forwarded = request.Header("X-Forwarded-For")) {
      const std::string_view address = LastListItem(*forwarded);
      // An empty last entry falls back to the peer address.
      if (!address.empty()) return std::string(address);
    }
  }
  return request.peer;
}

std::optional<patrons::PatronSession> PatronAccess::SessionOf(const http::Request& request,
                                                              std::string_view user) {
  const std::optional<std::string> token = request.Cookie(kSessionCookie);
  // An absent or empty cookie is never looked up in the table.
  if (!token || token->empty()) return std::nullopt;
  std::optional<patrons::PatronSession> session = sessions_.Find(*token);
  // A session opened in another user's library does not count here.
  if (!session || session->user != user) return std::nullopt;
  return session;
}

std::string PatronAccess::Cookie(const http::Request& request, std::string_view name,
                                 std::string_view value, bool ended) const {
  // Without Max-Age or Expires, the browser drops the cookie when its session ends.
  std::string cookie =
      std::string(name) + "=" + std::string(value) + "; Path=/; HttpOnly; SameSite=Strict";
  // Max-Age=0 makes the browser delete the cookie at once; the value is empty.
  if (ended) cookie += "; Max-Age=0";
  if (IsHttps(request)) cookie += "; Secure";
  return cookie;
}

std::string PatronAccess::SessionCookie(const http::Request& request,
                                        const std::string& token) const {
  return Cookie(request, kSessionCookie, token, false);
}

std::string PatronAccess::EndedSessionCookie(const http::Request& request) const {
  return Cookie(request, kSessionCookie, "", true);
}

std::string PatronAccess::SignInCookie(const http::Request& request,
                                       const std::string& token) const {
  return Cookie(request, kSignInCookie, token, false);
}

std::string PatronAccess::EndedSignInCookie(const http::Request& request) const {
  return Cookie(request, kSignInCookie, "", true);
}

std::string PatronAccess::SignInToken(const http::Request& request) const {
  return request.Cookie(kSignInCookie).value_or(std::string());
}

// A missing Content-Type gives nullopt, as any other media type does.
std::optional<http::NameValues> ReadForm(const http::Request& request) {
  const std::optional<std::string> type = request.Header("Content-Type");
  if (!type) return std::nullopt;
  // Parameters after ';' are cut, so "application/x-www-form-urlencoded; charset=UTF-8" still
  // matches.
  const std::string_view media =
      http::TrimBlanks(std::string_view(*type).substr(0, type->find(';')));
  if (!http::EqualsIgnoringCase(media, "application/x-www-form-urlencoded")) return std::nullopt;
  return http::ParseQuery(request.body);
}

std::string FormValue(const http::NameValues& form, std::string_view name) {
  for (const auto& [key, value] : form) {
    // A repeated name gives its first value; later ones are ignored.
    if (key == name) return value;
  }
  return {};
}

}  // namespace shelvex::host::site
