/*
 * Builds the site's router and answers each library page. LibraryPage checks the user parameter,
 * finds the account, refuses an off-line one, counts a hit, leases a reader and refreshes it. It
 * then derives the patron context and calls the page builder. The patron routes go through the
 * same path and call a PatronSite member with the resulting LibraryContext. Covers, static files
 * and the fallback skip the account lookup. An exception while reading the catalogue becomes a 500
 * page and discards the leased reader.
 */
#include "server/site/site.h"

#include <ctime>
#include <exception>
#include <optional>

#include "server/accounts/account_store.h"
#include "server/accounts/hit_counter.h"
#include "server/internal/atomic_file.h"
#include "server/internal/text_escape.h"
#include "server/patrons/web_reservations.h"
#include "server/site/html_text.h"
#include "server/site/internal/embedded_files.h"
#include "server/site/library_pages.h"
#include "server/site/page_views.h"
#include "server/site/site_responses.h"

namespace shelvex::host::site {

namespace {

// Enough readers for every request thread to keep one for each of a few busy libraries.
constexpr std::size_t kIdleReaders = 32;
constexpr int kStaticMaxAge = 3600;
constexpr int kCoverMaxAge = 86400;
// Cover files larger than this are not sent; the placeholder stands in.
constexpr std::uintmax_t kMaxCoverBytes = 4 << 20;

// Each path is both the route and, without its leading slash, the name of the embedded file (see
// StaticFile).
constexpr std::pair<const char*, const char*> kStaticFiles[] = {
    {"/static/site.css", "text/css; charset=utf-8"},
    {"/static/cover.svg", "image/svg+xml"},
    {"/static/icon.svg", "image/svg+xml"}};

// The frame of a page that belongs to no library (or to one whose settings cannot be read).
PageFrame PlainFrame(const std::string& title, const std::string& library_name) {
  PageFrame frame;
  // An empty name gets a general label, so a title never ends in a bare dash; for example, "Not
  // ready" with library "westbury" gives "Not ready – westbury".
  frame.library_name = library_name.empty() ? "Library catalogues" : library_name;
  frame.title = title + " \xE2\x80\x93 " + frame.library_name;
  return frame;
}

http::Response StaticFile(std::string_view path, const char* media_type) {
  // The leading slash is dropped, so "/static/site.css" is looked up as "static/site.css".
  return FileResponse(std::string(internal::EmbeddedFileContent(path.substr(1))), media_type,
                      kStaticMaxAge, {});
}

}  // namespace

// Members are built in declaration order. covers_ comes before answers_, whose page policy uses
// the covers' image origin. answers_ and access_ come before patrons_, which keeps references to
// both.
Site::Site(const AccountStore& store, catalogue::CatalogueStore& catalogues, HitCounter& hits,
           const CoverSources& covers, const SiteSecurity& security)
    : store_(store),
      hits_(hits),
      covers_(store, covers),
      readers_(catalogues, kIdleReaders),
      answers_(PagePolicy(covers_.image_origin())),
      access_(security),
      patrons_(store, access_, answers_) {
  router_.Add("GET", "/", [this](const http::Request& request) {
    const PageQuery query = ReadPageQuery(request);
    return LibraryPage(request,
                       [&](const LibraryContext& library) { return MainPage(library, query); });
  });
  router_.Add("GET", "/details", [this](const http::Request& request) {
    const PageQuery query = ReadPageQuery(request);
    return LibraryPage(request,
                       [&](const LibraryContext& library) { return DetailsPage(library, query); });
  });
  AddPatronRoute("GET", "/sign-in", &PatronSite::SignInForm);
  AddPatronRoute("POST", "/sign-in", &PatronSite::SignIn);
  AddPatronRoute("POST", "/sign-out", &PatronSite::SignOut);
  AddPatronRoute("GET", "/loans", &PatronSite::Loans);
  AddPatronRoute("GET", "/reservations", &PatronSite::Reservations);
  AddPatronRoute("POST", "/reserve", &PatronSite::Reserve);
  AddPatronRoute("POST", "/withdraw", &PatronSite::Withdraw);
  router_.Add("GET", "/cover",
              [this](const http::Request& request) { return CoverImage(request); });
  // The lambda copies the char pointers, which point to string literals that live for the whole
  // program.
  for (const auto& [path, media_type] : kStaticFiles) {
    router_.Add("GET", path,
                [path, media_type](const http::Request&) { return StaticFile(path, media_type); });
  }
  // GET or HEAD at an unknown address gets 404. Any other method gets 405 with an Allow header
  // naming the methods that are answered.
  router_.SetFallback([this](const http::Request& request) {
    const bool get = request.method == "GET" || request.method == "HEAD";
    http::Response response = answers_.Message(
        get ? 404 : 405, PlainFrame("Page not found", {}),
        get ? "Page not found" : "Not a page request",
        {get ? "There is no page at this address." : "This address answers GET requests only."},
        get ? "not found" : "wrong method");
    if (!get) response.headers.emplace_back("Allow", "GET, HEAD");
    return response;
  });
}

void Site::AddPatronRoute(const char* method, const char* path, PatronPage page) {
  // page is a member pointer, so one lambda serves all seven patron routes. The inner lambda
  // captures request by reference, which holds because LibraryPage calls it before returning.
  router_.Add(method, path, [this, page](const http::Request& request) {
    return LibraryPage(
        request, [&](const LibraryContext& library) { return (patrons_.*page)(library, request); });
  });
}

PatronContext Site::PatronContextOf(const http::Request& request, const Account& account,
                                    catalogue::CatalogueReader& reader) {
  // Sign-in needs a library setting and CanSignIn together. For example, allow_patron_info true,
  // accept_reservations false and CanSignIn true give loans and sign_in but not reservations. The
  // session is looked up only when sign-in is offered, so pages of a library without it never
  // count as a patron's.
  const catalogue::DisplaySettings& settings = reader.Display().settings;
  const bool can_sign_in = reader.Patrons().CanSignIn();
  PatronContext patron;
  patron.loans = settings.allow_patron_info && can_sign_in;
  patron.reservations = settings.accept_reservations && can_sign_in;
  patron.sign_in = patron.loans || patron.reservations;
  if (patron.sign_in) patron.session = access_.SessionOf(request, account.user);
  // Reservations made earlier stay shown even when the library takes no new ones.
  patron.web = patrons::ReadWebReservations(store_, account);
  return patron;
}

http::Response Site::LibraryPage(const http::Request& request, const PageBuilder& build) {
  const PageQuery query = ReadPageQuery(request);
  // An empty user is refused before the account store or a reader is touched.
  if (query.user.empty()) {
    return answers_.Message(
        404, PlainFrame("No library chosen", {}), "No library chosen",
        {"This address names no library. The address of a library's catalogue ends in "
         "?user= and the library's name."},
        "no user");
  }
  // The lease is declared outside the try so the catch can discard the reader. A failure may have
  // left the reader in any state, and returning it to the pool would hand it to a later page.
  std::optional<ReaderPool::Lease> lease;
  try {
    const std::optional<Account> account = store_.Find(query.user);
    if (!account) {
      return answers_.Message(404, PlainFrame("No such library", {}), "No such library",
                              {"There is no library called " + Quoted(query.user) +
                               " on this server. Please check the address you were given."},
                              "unknown library");
    }
    if (!account->online) {
      http::Response response = answers_.Message(
          503, PlainFrame("Not on line", account->user), "This catalogue is not on line",
          {"The library " + Quoted(account->user) +
           " has taken its catalogue off line for the moment. Please try again later."},
          "off line");
      // The value is in seconds, one hour, and tells clients when to try the off-line library
      // again.
      response.headers.emplace_back("Retry-After", "3600");
      return response;
    }
    // The hit is counted before the reader is leased, so a page that then gets 503 (no catalogue)
    // or 500 still counts as a hit.
    hits_.Count(account->user, std::time(nullptr));
    lease.emplace(readers_.Acquire(account->user));
    catalogue::CatalogueReader& reader = lease->reader();
    // Refresh runs before HasCatalogue, so a reader that waited idle in the pool sees a catalogue
    // published since it was last used.
    reader.Refresh();
    if (!reader.HasCatalogue()) {
      return answers_.Message(
          503, PlainFrame("Not ready", account->user), "The catalogue is not ready yet",
          {"The library has not published its catalogue yet, or it is being prepared. "
           "Please try again in a few minutes."},
          "no catalogue yet");
    }
    const PatronContext patron = PatronContextOf(request, *account, reader);
    http::Response response = build(LibraryContext{*account, reader, covers_, patron});
    // This runs after build, so every answer given while a session exists is made private,
    // refusals included.
    if (patron.session) MakePrivate(response);
    return response;
  } catch (const std::exception& failure) {
    if (lease) lease->Discard();
    // The failure's text goes only into the response note; the patron sees the general message.
    return answers_.Message(
        500, PlainFrame("Not available", query.user), "The catalogue cannot be shown",
        {"Something went wrong while reading this catalogue. Please try again later."},
        std::string("catalogue unreadable: ") + failure.what());
  }
}

http::Response Site::MainPage(const LibraryContext& library, const PageQuery& query) {
  return answers_.Html(
      200, RenderCataloguePage(BuildCataloguePage(library, query), library.account.user), {});
}

http::Response Site::DetailsPage(const LibraryContext& library, const PageQuery& query) {
  std::optional<site::DetailsPage> page = BuildDetailsPage(library, query);
  // BuildDetailsPage gives nothing for a key that is not in the catalogue. That case is answered
  // 404 inside the library's own frame.
  if (!page) {
    return answers_.Message(404, FrameOf(library, "No such item"), "No such item",
                            {"This item is not in the catalogue (any more)."}, "unknown item");
  }
  return answers_.Html(200, RenderDetailsPage(*page), {});
}

http::Response Site::CoverImage(const http::Request& request) {
  const std::string user = request.Param("user");
  const std::string isbn = NormalIsbn(request.Param("isbn"));
  std::optional<CoverFile> cover;
  // An empty or too long user, or an ISBN that normalizes to nothing, skips the lookup and so gets
  // the placeholder.
  if (!user.empty() && user.size() <= kMaxKeyBytes && !isbn.empty()) {
    cover = covers_.Find(user, isbn);
  }
  std::error_code error;
  // The placeholder is sent when no cover was found, when the size cannot be read, or when the
  // file is over 4 << 20 bytes (4 MiB).
  if (!cover || std::filesystem::file_size(cover->path, error) > kMaxCoverBytes || error) {
    return StaticFile(kPlaceholderCoverUrl, "image/svg+xml");
  }
  try {
    return FileResponse(host::internal::ReadFileIfPresent(cover->path), cover->media_type,
                        kCoverMaxAge, {});
  } catch (const std::exception& failure) {
    http::Response placeholder = StaticFile(kPlaceholderCoverUrl, "image/svg+xml");
    placeholder.note = failure.what();
    return placeholder;
  }
}

}  // namespace shelvex::host::site
