#pragma once

#include <string>
#include <string_view>

#include "server/http/response.h"

namespace shelvex::host::site {

// The headers every answer of the site carries: `policy` as its Content-Security-Policy, no
// guessing of media types, no framing by other sites, and referrers only within the site.
void AddSecurityHeaders(http::Response& response, const std::string& policy);

// The policy of images and the stylesheet: nothing active, even when an SVG file is opened by
// itself.
inline constexpr char kFilePolicy[] = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

// The policy of the pages: the site's own stylesheet and images (and those of `image_origin`
// when not empty), no script at all, forms only to the site.
std::string PagePolicy(const std::string& image_origin);

// A file built into the program or read from a folder, kept in browsers' caches for `max_age`
// seconds.
http::Response FileResponse(std::string bytes, std::string media_type, int max_age,
                            std::string note);

}  // namespace shelvex::host::site
