/*
 * Builds the headers and file answers the site shares. The page policy names an extra image origin
 * only when one is given. FileResponse marks files as publicly cacheable and gives them the
 * stricter file policy.
 */
#include "server/site/site_responses.h"

namespace shelvex::host::site {

void AddSecurityHeaders(http::Response& response, const std::string& policy) {
  response.headers.emplace_back("Content-Security-Policy", policy);
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  response.headers.emplace_back("X-Frame-Options", "DENY");
  response.headers.emplace_back("Referrer-Policy", "same-origin");
}

std::string PagePolicy(const std::string& image_origin) {
  // A non-empty origin O is added after 'self' with one space, giving "img-src 'self' O". An empty
  // one leaves just "img-src 'self'".
  return "default-src 'none'; style-src 'self'; img-src 'self'" +
         (image_origin.empty() ? std::string() : " " + image_origin) +
         "; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";
}

http::Response FileResponse(std::string bytes, std::string media_type, int max_age,
                            std::string note) {
  http::Response response;
  response.content_type = std::move(media_type);
  response.body = std::move(bytes);
  response.note = std::move(note);
  // Files carry no per-user content, so "public" lets shared caches keep them for max_age seconds.
  response.headers.emplace_back("Cache-Control", "public, max-age=" + std::to_string(max_age));
  AddSecurityHeaders(response, kFilePolicy);
  return response;
}

}  // namespace shelvex::host::site
