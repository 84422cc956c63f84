/*
 * Builds the plain page models for a patron's sign-in, loans and reservations pages from a
 * LibraryContext. The loans and reservations builders dereference the patron's session to get the
 * card, so the caller must make sure a session exists. Items are named through NameAndUrl, which
 * falls back to "Item KEY" with no link when the catalogue no longer has the key.
 */
#include "server/site/patron_pages.h"

#include <algorithm>

#include "server/site/availability.h"
#include "server/site/item_fields.h"
#include "server/site/url.h"

namespace shelvex::host::site {

namespace {

// The name an item is listed under, and its details page; the key alone when the catalogue
// lacks it (an upload removed it since).
std::pair<std::string, std::string> NameAndUrl(const LibraryContext& library,
                                               const std::string& key) {
  if (std::optional<catalogue::Item> item = library.reader.FindItem(key)) {
    return {ItemName(*item, library.reader.Display()),
            SiteUrl("/details", {{"user", library.account.user}, {"item", key}})};
  }
  // An empty URL tells the page to show the name without a link.
  return {"Item " + key, {}};
}

}  // namespace

SignInPage BuildSignInPage(const LibraryContext& library, const std::string& form_token,
                           const std::string& item, const std::string& refusal) {
  SignInPage page;
  page.frame = FrameOf(library, "Sign in");
  // The sign-in page itself shows no link to sign in.
  page.frame.patron.sign_in_url.clear();
  page.action_url = SiteUrl("/sign-in", {{"user", library.account.user}});
  page.form_token = form_token;
  page.item = item;
  page.second_label = FieldLabel(library.reader.Patrons().SecondValueName());
  page.refusal = refusal;
  return page;
}

LoansPage BuildLoansPage(const LibraryContext& library) {
  catalogue::PatronRecords& records = library.reader.Patrons();
  // Dereferenced without a check: calling this without a session is undefined behaviour.
  const std::string& card = library.patron.session->card;
  LoansPage page;
  page.frame = FrameOf(library, "Your loans and fines");
  for (const catalogue::PatronLoan& loan : records.LoansOf(card)) {
    LoanLine line;
    std::tie(line.name, line.url) = NameAndUrl(library, loan.item_key);
    line.due = DueText(loan.due);
    line.overdue = IsOverdue(loan.due);
    page.loans.push_back(std::move(line));
  }
  const catalogue::PatronFines fines = records.FinesOf(card);
  // A fines table with no columns means the upload carried no fines table at all.
  page.fines_known = !fines.columns.empty();
  for (const std::string& column : fines.columns) page.fine_columns.push_back(FieldLabel(column));
  for (const std::vector<catalogue::Value>& row : fines.rows) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Amounts as money: "3.50", as the total shows them, not "3.5".
      cells.push_back(fines.amount == i ? catalogue::AmountText(row[i], fines.amount_decimals)
                                        : catalogue::DisplayText(row[i]));
    }
    page.fines.push_back(std::move(cells));
  }
  page.total = fines.total;
  return page;
}

ReservationsPage BuildReservationsPage(const LibraryContext& library) {
  const patrons::PatronSession& session = *library.patron.session;
  ReservationsPage page;
  page.frame = FrameOf(library, "Your reservations");
  // Keys already listed are skipped, and the library's own table is read first, so its entry wins
  // over a site reservation of the same item.
  std::vector<std::string> listed;
  auto add = [&](const std::string& key, std::string state, bool withdrawable) {
    if (std::find(listed.begin(), listed.end(), key) != listed.end()) return;
    listed.push_back(key);
    ReservationEntry entry;
    std::tie(entry.name, entry.url) = NameAndUrl(library, key);
    entry.state = std::move(state);
    // Only withdrawable entries get the form's URL, the session's form token and the item key; the
    // others show no withdraw form.
    if (withdrawable) {
      entry.withdraw_url = SiteUrl("/withdraw", {{"user", library.account.user}});
      entry.form_token = session.form_token;
      entry.item = key;
    }
    page.reservations.push_back(std::move(entry));
  };
  for (const std::string& key : library.reader.Patrons().ReservationsOf(session.card)) {
    // Reservations the library already holds cannot be withdrawn on the site.
    add(key, "Held for you by the library", false);
  }
  for (const patrons::WebReservation& made : library.patron.web) {
    // The site's reservation list holds other patrons' entries too, so these are filtered by card.
    if (made.card != session.card) continue;
    // Only entries still waiting can be withdrawn; those already sent cannot.
    add(made.item, made.waiting ? "Waiting for the library to fetch it" : "Sent to the library",
        made.waiting);
  }
  return page;
}

}  // namespace shelvex::host::site
