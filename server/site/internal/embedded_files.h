#pragma once

#include <string_view>

namespace shelvex::host::site::internal {

// The site's templates and static files, built into the program from server/site/templates and
// server/site/static, so that the server needs no files beside it. Names are relative to
// server/site: "templates/layout.mustache", "static/site.css".
struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

// The file of that name; throws Error for a name the build did not embed (a programming error).
std::string_view EmbeddedFileContent(std::string_view name);

}  // namespace shelvex::host::site::internal
