/*
 * Resolves where the cover image for an ISBN comes from. IsbnColumn and NormalIsbn turn a
 * catalogue row into the ISBN that names cover files. Covers::Find looks for such a file first in
 * the account's covers folder, then in the shared folder. ImageUrl turns that result into an
 * address: the site's /cover page for a local file, the address template with the ISBN put in, or
 * the placeholder. The constructor checks the template once, so ImageUrl can rely on it holding
 * {isbn}.
 */
#include "server/site/covers.h"

#include <sys/stat.h>

#include "platform/error.h"
#include "server/accounts/account_store.h"
#include "server/http/request.h"
#include "server/site/url.h"

namespace shelvex::host::site {

namespace {

namespace fs = std::filesystem;

// Find tries extensions in this order, so with both 123.jpg and 123.png in one folder the .jpg is
// used; the media type goes with the file into its response.
constexpr std::pair<const char*, const char*> kImageTypes[] = {
    {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".png", "image/png"},
    {".gif", "image/gif"},  {".webp", "image/webp"}, {".svg", "image/svg+xml"}};

constexpr std::string_view kIsbnMark = "{isbn}";

// Both checks go through stat, and any failure of it, such as a missing path, counts as neither
// file nor folder.
bool IsFile(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsFolder(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::optional<std::size_t> IsbnColumn(const std::vector<catalogue::ColumnInfo>& columns,
                                      std::string_view isbn_field) {
  // An empty field setting falls back to a column named ISBN; the first column that matches, in
  // any case, wins.
  const std::string_view wanted = isbn_field.empty() ? std::string_view("ISBN") : isbn_field;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (http::EqualsIgnoringCase(columns[i].name, wanted)) return i;
  }
  return std::nullopt;
}

std::string NormalIsbn(std::string_view value) {
  std::string isbn;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == ' ' || c == '-') continue;
    // X is accepted only as the last character that is neither a blank nor a hyphen, so
    // "0-8044-2957-X" gives "080442957X" while "12X4" gives empty.
    const bool last = value.find_first_not_of(" -", i + 1) == std::string_view::npos;
    if (c >= '0' && c <= '9') {
      isbn += c;
    } else if ((c == 'X' || c == 'x') && last) {
      isbn += 'X';
    } else {
      return {};
    }
  }
  // There is no lower bound on length: any run of up to 13 digits passes, and an empty or
  // all-hyphen value gives empty.
  return isbn.size() > 13 ? std::string() : isbn;
}

Covers::Covers(const AccountStore& store, CoverSources sources)
    : store_(store), sources_(std::move(sources)) {
  // Without a template there is no outside origin, and image_origin_ stays empty.
  if (sources_.url_template.empty()) return;
  std::optional<std::string> origin = OriginOf(sources_.url_template);
  if (!origin || sources_.url_template.find(kIsbnMark) == std::string::npos) {
    throw Error("--cover-url: \"" + sources_.url_template +
                "\" is not an http: or https: address holding {isbn}");
  }
  image_origin_ = *origin;
}

std::optional<CoverFile> Covers::Find(const std::string& user, const std::string& isbn) const {
  if (isbn.empty()) return std::nullopt;
  // The account's folder comes before the shared one, so a library's own image wins over a shared
  // one for the same ISBN; an empty shared folder path is skipped.
  for (const fs::path& folder : {store_.CoversFolder(user), sources_.folder}) {
    // One look at a folder that is not there, rather than one for each kind of image.
    if (folder.empty() || !IsFolder(folder)) continue;
    for (const auto& [extension, media_type] : kImageTypes) {
      fs::path path = folder / (isbn + extension);
      if (IsFile(path)) return CoverFile{std::move(path), media_type};
    }
  }
  return std::nullopt;
}

std::string Covers::ImageUrl(const std::string& user, const std::string& isbn) const {
  if (isbn.empty()) return kPlaceholderCoverUrl;
  // A local file is served through the site's /cover address, which carries only the user and the
  // ISBN, not the file's path.
  if (Find(user, isbn)) return SiteUrl("/cover", {{"user", user}, {"isbn", isbn}});
  if (sources_.url_template.empty()) return kPlaceholderCoverUrl;
  std::string url = sources_.url_template;
  // The constructor made sure a non-empty template holds {isbn}, so find cannot miss here; only
  // the first {isbn} is replaced.
  url.replace(url.find(kIsbnMark), kIsbnMark.size(), isbn);
  return url;
}

}  // namespace shelvex::host::site
