#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue/catalogue_store.h"

namespace shelvex::host {
class AccountStore;
}

namespace shelvex::host::site {

// Where the cover images come from, chosen on the server's command line.
struct CoverSources {
  std::filesystem::path folder;  // --cover-dir: images named by ISBN, for every library
  std::string url_template;      // --cover-url: "https://covers.example.org/{isbn}.jpg"
};

// The address of the neutral image shown where an item has no cover.
inline constexpr char kPlaceholderCoverUrl[] = "/static/cover.svg";

// The column of `columns` that holds the ISBN of the cover image: the one `isbn_field` names
// (ignoring case) when it is set, else one named ISBN (ignoring case).
std::optional<std::size_t> IsbnColumn(const std::vector<catalogue::ColumnInfo>& columns,
                                      std::string_view isbn_field);

// An ISBN as cover files are named: its digits and a final X (upper case), blanks and hyphens
// dropped; empty when the value is not of that form or longer than 13 characters.
std::string NormalIsbn(std::string_view value);

// A cover image on this server, and its media type.
struct CoverFile {
  std::filesystem::path path;
  std::string media_type;
};

// Finds the cover of an ISBN: first in the library's own covers folder of the store, then in
// `sources.folder`, as ISBN.jpg, .jpeg, .png, .gif, .webp or .svg; then at the address template;
// else the placeholder. Any thread.
class Covers final {
 public:
  Covers(const AccountStore& store, CoverSources sources);

  // The address for an <img> of the cover of `isbn` (a NormalIsbn or empty) in `user`'s library.
  std::string ImageUrl(const std::string& user, const std::string& isbn) const;
  // The file kept on this server, if any.
  std::optional<CoverFile> Find(const std::string& user, const std::string& isbn) const;
  // The origin images come from besides the site itself, for the pages' security policy; empty
  // without an address template.
  const std::string& image_origin() const { return image_origin_; }

 private:
  const AccountStore& store_;
  CoverSources sources_;
  std::string image_origin_;
};

}  // namespace shelvex::host::site
