/*
 * Derives what a catalogue page shows about items: loan status, due dates, whether an item is
 * reserved, and which reservation control a patron gets. It combines the library's uploaded patron
 * records from reader.Patrons(), the web reservations not yet in them from patron.web, and the
 * signed-in session, if any.
 */
#include "server/site/availability.h"

#include <algorithm>
#include <ctime>
#include <tuple>

#include "server/site/url.h"

namespace shelvex::host::site {

namespace {

catalogue::CivilDate Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

bool Contains(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

std::string DueText(const catalogue::Value& due) { return catalogue::DisplayText(due); }

// Only date values can be overdue. An item due today is not overdue, since the comparison is
// strictly earlier than today's local date, by year, then month, then day.
bool IsOverdue(const catalogue::Value& due) {
  if (due.kind != catalogue::ValueKind::kDate && due.kind != catalogue::ValueKind::kDateTime) {
    return false;
  }
  const catalogue::CivilDate today = Today();
  return std::tie(due.date.year, due.date.month, due.date.day) <
         std::tie(today.year, today.month, today.day);
}

std::vector<Availability> AvailabilityOf(const LibraryContext& library,
                                         const std::vector<std::string>& keys) {
  catalogue::PatronRecords& records = library.reader.Patrons();
  // States are looked up once for all keys and read by the same index below.
  const std::vector<catalogue::ItemState> states = records.States(keys);
  std::vector<Availability> availability(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    Availability& shown = availability[i];
    const catalogue::ItemState& state = states[i];
    shown.on_loan = state.on_loan;
    // The status text is set only when the records hold loans.
    if (records.HasLoans()) {
      shown.status = !state.on_loan        ? "Available"
                     : state.due.is_null() ? "On loan"
                                           : "On loan, due " + DueText(state.due);
    }
    // An item counts as reserved when the library's table says so, or when any card has a web
    // reservation of it.
    shown.reserved =
        state.reserved ||
        std::any_of(library.patron.web.begin(), library.patron.web.end(),
                    [&](const patrons::WebReservation& made) { return made.item == keys[i]; });
  }
  return availability;
}

bool HasReserved(const LibraryContext& library, const std::string& key) {
  if (!library.patron.session) return false;
  const std::string& card = library.patron.session->card;
  for (const patrons::WebReservation& made : library.patron.web) {
    if (made.item == key && made.card == card) return true;
  }
  // Web reservations are checked first; the library's table is asked only when none of them
  // matches.
  return Contains(library.reader.Patrons().ReservationsOf(card), key);
}

std::optional<ReserveAction> ReserveActionFor(const LibraryContext& library,
                                              const std::string& key) {
  // No control is given when reservations are off for this library or the key is empty.
  if (!library.patron.reservations || key.empty()) return std::nullopt;
  ReserveAction action;
  const std::string& user = library.account.user;
  if (!library.patron.session) {
    // A visitor who is not signed in gets a sign-in link carrying the account and the item.
    action.sign_in_url = SiteUrl("/sign-in", {{"user", user}, {"item", key}});
    return action;
  }
  // An existing reservation is reported before any loan is looked for.
  if (HasReserved(library, key)) {
    action.done = "You have reserved this item.";
    return action;
  }
  for (const catalogue::PatronLoan& loan :
       library.reader.Patrons().LoansOf(library.patron.session->card)) {
    if (loan.item_key == key) {
      action.done = "You have this item on loan.";
      return action;
    }
  }
  // Otherwise the patron gets a reserve form, carrying the session's form token that changing
  // requests must include.
  action.form_url = SiteUrl("/reserve", {{"user", user}});
  action.form_token = library.patron.session->form_token;
  action.item = key;
  return action;
}

}  // namespace shelvex::host::site
