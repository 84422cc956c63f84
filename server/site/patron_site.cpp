/*
 * Answers a patron's requests: the sign-in form and its submission, signing out, the loans and
 * reservations pages, and placing and withdrawing reservations. Each handler first checks the
 * library's patron flags and answers "not found" when the feature is off. Forms posted while
 * signed in pass through SessionForm, which compares their token with the session's. The sign-in
 * form cannot do this before a session exists, so it carries a token kept in its own cookie
 * instead. Reservation changes store a notice in the session and redirect to the reservations
 * page. Every answer tied to a patron is marked private with MakePrivate.
 */
#include "server/site/patron_site.h"

#include <ctime>

#include "server/patrons/random_token.h"
#include "server/patrons/web_reservations.h"
#include "server/site/availability.h"
#include "server/site/html_text.h"
#include "server/site/item_fields.h"
#include "server/site/page_query.h"
#include "server/site/patron_pages.h"
#include "server/site/patron_views.h"
#include "server/site/url.h"

namespace shelvex::host::site {

namespace {

// The longest card number and second value taken; longer ones are cut (and match nothing).
constexpr std::size_t kMaxCardBytes = 64;
constexpr std::size_t kMaxSecondValueBytes = 200;

// Cuts rather than rejects: a 100-byte card becomes its first 64 bytes, which then matches no
// card.
std::string Bounded(std::string value, std::size_t max_bytes) {
  if (value.size() > max_bytes) value.resize(max_bytes);
  return value;
}

std::string ItemOf(const http::NameValues& form) {
  std::string item = FormValue(form, "item");
  // Unlike the card, an over-long item key becomes empty instead of being cut, so it can never
  // match a cut-down key.
  return item.size() > kMaxKeyBytes ? std::string() : item;
}

// A label within a sentence: "Last name" as "last name"; abbreviations ("ID") stay.
std::string InSentence(std::string label) {
  // Lowers the first letter only when the second is lowercase: "Last name" gives "last name",
  // while "ID" stays "ID". Adding 32 maps ASCII 'A'–'Z' to 'a'–'z'.
  if (label.size() > 1 && label[0] >= 'A' && label[0] <= 'Z' && label[1] >= 'a' &&
      label[1] <= 'z') {
    label[0] = static_cast<char>(label[0] + 32);
  }
  return label;
}

// The one answer to every refused sign-in, whatever the cause: a wrong second value, a card that
// does not exist, too many attempts. Telling them apart would tell a stranger which cards exist.
std::string Refusal(const LibraryContext& library) {
  // The text is the same for every cause, so the answer cannot show whether a card exists.
  return "Signing in did not work: the card number and the " +
         InSentence(FieldLabel(library.reader.Patrons().SecondValueName())) +
         " do not belong together, or there were too many attempts. Please check both and try "
         "again in a few minutes.";
}

}  // namespace

http::Response PatronSite::SignInAnswer(const LibraryContext& library, const http::Request& request,
                                        int status, const std::string& token,
                                        const std::string& item, const std::string& refusal) {
  // The note "sign-in refused" is passed only when a refusal is shown.
  http::Response response =
      answers_.Html(status, RenderSignInPage(BuildSignInPage(library, token, item, refusal)),
                    refusal.empty() ? "" : "sign-in refused");
  // The sign-in cookie is sent again with each form, so the token the form holds always matches
  // the cookie.
  response.headers.emplace_back("Set-Cookie", access_.SignInCookie(request, token));
  MakePrivate(response);
  return response;
}

http::Response PatronSite::SignInForm(const LibraryContext& library, const http::Request& request) {
  if (!library.patron.sign_in) return answers_.NotFound(FrameOf(library, "Page not found"));
  const std::string item = ReadPageQuery(request).item;
  const std::string& user = library.account.user;
  // A patron already signed in skips the form: back to the item when one was given, otherwise to
  // loans, or to reservations when loans are off.
  if (library.patron.session) {
    if (!item.empty()) {
      return answers_.Redirect(SiteUrl("/details", {{"user", user}, {"item", item}}), "");
    }
    return answers_.Redirect(
        SiteUrl(library.patron.loans ? "/loans" : "/reservations", {{"user", user}}), "");
  }
  // An existing cookie token is reused, so several open sign-in forms stay valid together; a new
  // random token is made only when there is none.
  std::string token = access_.SignInToken(request);
  if (token.empty()) token = patrons::RandomToken();
  return SignInAnswer(library, request, 200, token, item, "");
}

http::Response PatronSite::SignIn(const LibraryContext& library, const http::Request& request) {
  if (!library.patron.sign_in) return answers_.NotFound(FrameOf(library, "Page not found"));
  const std::optional<http::NameValues> form = ReadForm(request);
  const std::string cookie = access_.SignInToken(request);
  // A missing form, a missing cookie or a token that differs all give the same "form expired"
  // answer, before any card is checked.
  if (!form || cookie.empty() || !patrons::SameToken(FormValue(*form, "form_token"), cookie)) {
    return Expired(library, "sign-in refused: no form token");
  }
  const std::string card = Bounded(FormValue(*form, "card"), kMaxCardBytes);
  const std::string second = Bounded(FormValue(*form, "check"), kMaxSecondValueBytes);
  const std::string item = ItemOf(*form);
  const std::string address = access_.ClientAddress(request);
  patrons::SignInLimits& limits = access_.limits();
  std::optional<std::string> signed_in;
  // When the limits refuse, the card is never checked and the answer is the same refusal as for a
  // wrong value.
  if (limits.Allows(card, address)) {
    signed_in = library.reader.Patrons().SignIn(card, second);
    if (signed_in) {
      // A success is reported by card only, while a failure counts against both the card and the
      // address.
      limits.Succeeded(card);
    } else {
      limits.Failed(card, address);
    }
  }
  // The form is shown again with status 403, the same token and the item, so the patron can retry.
  if (!signed_in) return SignInAnswer(library, request, 403, cookie, item, Refusal(library));

  const patrons::PatronSession session = access_.sessions().Start(library.account.user, *signed_in);
  const std::string& user = library.account.user;
  std::string next = SiteUrl(library.patron.loans ? "/loans" : "/reservations", {{"user", user}});
  // The item is honoured only when reservations are on; otherwise the patron goes to the default
  // page.
  if (!item.empty() && library.patron.reservations) {
    next = SiteUrl("/details", {{"user", user}, {"item", item}});
  }
  http::Response response = answers_.Redirect(next, "signed in");
  response.headers.emplace_back("Set-Cookie", access_.SessionCookie(request, session.token));
  // The sign-in token is dropped once a session exists, since later forms use the session's own
  // token.
  response.headers.emplace_back("Set-Cookie", access_.EndedSignInCookie(request));
  MakePrivate(response);
  return response;
}

std::variant<http::NameValues, http::Response> PatronSite::SessionForm(
    const LibraryContext& library, const http::Request& request) {
  const std::optional<http::NameValues> form = ReadForm(request);
  // Without a session there is nothing to check the token against, so the patron is sent to sign
  // in and brought back to the form's item.
  if (!library.patron.session) {
    // Signed out meanwhile (or never signed in): sign in, then back to the item.
    const std::string item = form ? ItemOf(*form) : std::string();
    return answers_.Redirect(SiteUrl("/sign-in", {{"user", library.account.user}, {"item", item}}),
                             "not signed in");
  }
  // The token must be the one stored in this session, so a form from another session is refused.
  if (!form ||
      !patrons::SameToken(FormValue(*form, "form_token"), library.patron.session->form_token)) {
    return Expired(library, "refused: no form token");
  }
  return *form;
}

http::Response PatronSite::Expired(const LibraryContext& library, const std::string& note) const {
  http::Response response = answers_.Message(
      403, FrameOf(library, "Form expired"), "This form has expired",
      {"Nothing has been changed. Please go back, load the page again and repeat what you did."},
      note);
  MakePrivate(response);
  return response;
}

http::Response PatronSite::SignOut(const LibraryContext& library, const http::Request& request) {
  if (!library.patron.sign_in) return answers_.NotFound(FrameOf(library, "Page not found"));
  std::variant<http::NameValues, http::Response> form = SessionForm(library, request);
  // A refused form from a signed-in patron is answered as refused. Without a session the handler
  // goes on and still clears the cookie and redirects home.
  if (auto* refused = std::get_if<http::Response>(&form)) {
    if (library.patron.session) return std::move(*refused);
  } else {
    // Reached only when SessionForm succeeded, which means a session exists here.
    access_.sessions().End(library.patron.session->token);
  }
  http::Response response =
      answers_.Redirect(SiteUrl("/", {{"user", library.account.user}}), "signed out");
  response.headers.emplace_back("Set-Cookie", access_.EndedSessionCookie(request));
  MakePrivate(response);
  return response;
}

http::Response PatronSite::Loans(const LibraryContext& library, const http::Request&) {
  if (!library.patron.loans) return answers_.NotFound(FrameOf(library, "Page not found"));
  if (!library.patron.session) {
    return answers_.Redirect(SiteUrl("/sign-in", {{"user", library.account.user}}), "");
  }
  http::Response response = answers_.Html(200, RenderLoansPage(BuildLoansPage(library)), {});
  MakePrivate(response);
  return response;
}

http::Response PatronSite::Reservations(const LibraryContext& library, const http::Request&) {
  if (!library.patron.reservations) return answers_.NotFound(FrameOf(library, "Page not found"));
  if (!library.patron.session) {
    return answers_.Redirect(SiteUrl("/sign-in", {{"user", library.account.user}}), "");
  }
  http::Response response =
      answers_.Html(200, RenderReservationsPage(BuildReservationsPage(library)), {});
  MakePrivate(response);
  return response;
}

http::Response PatronSite::BackToReservations(const LibraryContext& library, std::string notice,
                                              std::string note) {
  // Dereferences the session; every caller reaches this only after SessionForm has accepted the
  // form.
  access_.sessions().SetNotice(library.patron.session->token, std::move(notice));
  http::Response response = answers_.Redirect(
      SiteUrl("/reservations", {{"user", library.account.user}}), std::move(note));
  MakePrivate(response);
  return response;
}

http::Response PatronSite::Reserve(const LibraryContext& library, const http::Request& request) {
  if (!library.patron.reservations) return answers_.NotFound(FrameOf(library, "Page not found"));
  std::variant<http::NameValues, http::Response> form = SessionForm(library, request);
  if (auto* refused = std::get_if<http::Response>(&form)) return std::move(*refused);
  const std::string key = ItemOf(std::get<http::NameValues>(form));
  const std::optional<catalogue::Item> item =
      key.empty() ? std::nullopt : library.reader.FindItem(key);
  if (!item) {
    return answers_.Message(404, FrameOf(library, "No such item"), "No such item",
                            {"This item is not in the catalogue (any more)."}, "unknown item");
  }
  const std::string name = Quoted(ItemName(*item, library.reader.Display()));
  if (HasReserved(library, key)) {
    return BackToReservations(library, "You have reserved " + name + " already.",
                              "reserved already");
  }
  const std::string& card = library.patron.session->card;
  // An item already on loan to this card is not reserved again.
  for (const catalogue::PatronLoan& loan : library.reader.Patrons().LoansOf(card)) {
    if (loan.item_key == key) {
      return BackToReservations(library, "You have " + name + " on loan.", "on loan already");
    }
  }
  // The current wall-clock time is passed with the reservation.
  switch (
      patrons::PlaceWebReservation(store_, library.account.user, key, card, std::time(nullptr))) {
    case patrons::PlaceOutcome::kPlaced:
      return BackToReservations(
          library,
          "You have reserved " + name +
              ". The library receives your reservation when it next fetches them.",
          "reserved");
    case patrons::PlaceOutcome::kAlreadyPlaced:
      return BackToReservations(library, "You have reserved " + name + " already.",
                                "reserved already");
    case patrons::PlaceOutcome::kTooMany:
      return BackToReservations(library,
                                name +
                                    " could not be reserved: too many reservations are "
                                    "waiting for the library. Please try again later.",
                                "refused: too many waiting");
    case patrons::PlaceOutcome::kNotExpressible:
      // Falls through to the answer after the switch, which asks the patron to reserve at the
      // library.
      break;
  }
  return BackToReservations(
      library, name + " cannot be reserved on line. Please ask the library to reserve it.",
      "refused: key cannot be written");
}

http::Response PatronSite::Withdraw(const LibraryContext& library, const http::Request& request) {
  if (!library.patron.reservations) return answers_.NotFound(FrameOf(library, "Page not found"));
  std::variant<http::NameValues, http::Response> form = SessionForm(library, request);
  if (auto* refused = std::get_if<http::Response>(&form)) return std::move(*refused);
  const std::string key = ItemOf(std::get<http::NameValues>(form));
  const std::optional<catalogue::Item> item = library.reader.FindItem(key);
  // Without a catalogue entry the notice names the item by its key.
  const std::string name = Quoted(item ? ItemName(*item, library.reader.Display()) : "Item " + key);
  // An empty key is never passed on and goes straight to the "sent already" answer.
  if (!key.empty() && patrons::WithdrawWebReservation(store_, library.account.user, key,
                                                      library.patron.session->card)) {
    return BackToReservations(library, "Your reservation of " + name + " has been withdrawn.",
                              "withdrawn");
  }
  // A reservation that cannot be withdrawn gets this same answer whatever the cause.
  return BackToReservations(library,
                            "Your reservation of " + name +
                                " has been sent to the library already; please ask the library "
                                "to cancel it.",
                            "not withdrawn: fetched already");
}

}  // namespace shelvex::host::site
