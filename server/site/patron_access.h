#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/network_list.h"
#include "server/http/request.h"
#include "server/patrons/session_table.h"
#include "server/patrons/sign_in_limits.h"

namespace shelvex::host::site {

// How the site knows that patrons reach it over HTTPS (and from where), for secure cookies and
// for the limits on signing in. The server itself speaks plain HTTP; HTTPS is a proxy's work.
struct SiteSecurity {
  // --site-https: every patron reaches the site through HTTPS (a proxy that answers plain HTTP only
  // with a redirection), so every cookie is marked Secure.
  bool https = false;
  // --trusted-proxy: the proxies in front of the site. Only in requests from these does
  // "X-Forwarded-Proto: https" count as HTTPS and X-Forwarded-For name the patron's address (its
  // last entry, the one the proxy added); from anyone else both headers are ignored.
  NetworkList trusted_proxies;
  // --patron-idle-minutes: a session left alone this long ends.
  std::chrono::seconds idle{20 * 60};
};

// The patrons' sessions and what protects them: the cookies, the form tokens, the sign-in limits.
// Any thread.
class PatronAccess final {
 public:
  explicit PatronAccess(SiteSecurity security,
                        patrons::SteadyClock clock = std::chrono::steady_clock::now);

  bool IsHttps(const http::Request& request) const;
  // The patron's address: the peer, or what a trusted proxy says it is.
  std::string ClientAddress(const http::Request& request) const;

  // The session of the request's cookie, when it is signed in to `user`'s library.
  std::optional<patrons::PatronSession> SessionOf(const http::Request& request,
                                                  std::string_view user);
  patrons::SessionTable& sessions() { return sessions_; }
  patrons::SignInLimits& limits() { return limits_; }

  // The Set-Cookie values: the session's cookie, the one that ends it, and the sign-in form's
  // token (a random value the form must repeat, since no session exists before signing in). All
  // HttpOnly and SameSite=Strict, Secure over HTTPS, for the whole site and the browser's session.
  std::string SessionCookie(const http::Request& request, const std::string& token) const;
  std::string EndedSessionCookie(const http::Request& request) const;
  std::string SignInCookie(const http::Request& request, const std::string& token) const;
  std::string EndedSignInCookie(const http::Request& request) const;
  // The sign-in form's token of the request's cookie; empty when it has none.
  std::string SignInToken(const http::Request& request) const;

 private:
  std::string Cookie(const http::Request& request, std::string_view name, std::string_view value,
                     bool ended) const;

  SiteSecurity security_;
  patrons::SessionTable sessions_;
  patrons::SignInLimits limits_;
};

// The fields of a form sent as application/x-www-form-urlencoded; nullopt for any other body.
std::optional<http::NameValues> ReadForm(const http::Request& request);
// The first value of `name` in `form`, or an empty text.
std::string FormValue(const http::NameValues& form, std::string_view name);

}  // namespace shelvex::host::site
