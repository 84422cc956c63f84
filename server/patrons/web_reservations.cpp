/*
 * Places, lists and withdraws patrons' web reservations in an account's waiting list. Lines are
 * stored in the library's code page, while item keys and card numbers arrive and are shown in
 * UTF-8. Reading therefore converts lines to UTF-8, while placing and withdrawing convert the
 * request to the account's code page and compare bytes there. Placing and withdrawing hold
 * StoreLock across their reads and the change.
 */
#include "server/patrons/web_reservations.h"

#include <algorithm>
#include <optional>

#include "server/accounts/account_store.h"
#include "server/internal/code_page_text.h"
#include "server/patrons/reservation_line.h"

namespace shelvex::host::patrons {

namespace {

void Collect(const std::vector<std::string>& lines, const std::string& code_page, bool waiting,
             std::vector<WebReservation>& out) {
  for (const std::string& line : lines) {
    // Lines that SplitReservationLine rejects are skipped, so hand-made lines never show.
    if (std::optional<ReservationParts> parts = SplitReservationLine(line)) {
      out.push_back({internal::FromCodePage(parts->item, code_page),
                     internal::FromCodePage(parts->card, code_page), waiting});
    }
  }
}

// The waiting line of `item` by `card` (both in the code page), if any.
std::optional<std::string> WaitingLine(const std::vector<std::string>& waiting,
                                       const std::string& item, const std::string& card) {
  for (const std::string& line : waiting) {
    const std::optional<ReservationParts> parts = SplitReservationLine(line);
    // Returns the stored line itself, date included, so RemoveWaitingReservation can match it
    // whole.
    if (parts && parts->item == item && parts->card == card) return line;
  }
  return std::nullopt;
}

}  // namespace

std::vector<WebReservation> ReadWebReservations(const AccountStore& store, const Account& account) {
  const std::string code_page = CodePageOf(account);
  std::vector<WebReservation> reservations;
  // Waiting lines come first, then those fetched since the last full upload.
  Collect(store.WaitingReservations(account.user), code_page, true, reservations);
  Collect(store.FetchedReservations(account.user, account.last_upload), code_page, false,
          reservations);
  return reservations;
}

PlaceOutcome PlaceWebReservation(const AccountStore& store, const std::string& user,
                                 const std::string& item, const std::string& card,
                                 std::time_t now) {
  StoreLock lock(store);
  const std::optional<Account> account = store.Find(user);
  // An unknown account also gives kNotExpressible.
  if (!account) return PlaceOutcome::kNotExpressible;
  const std::string code_page = CodePageOf(*account);
  const std::optional<std::string> wire_item = internal::ToCodePage(item, code_page);
  const std::optional<std::string> wire_card = internal::ToCodePage(card, code_page);
  // A key or card with no form in the code page, or one holding ';' or a line break, cannot be
  // written as a line.
  if (!wire_item || !wire_card || !FitsReservationLine(*wire_item) ||
      !FitsReservationLine(*wire_card)) {
    return PlaceOutcome::kNotExpressible;
  }
  const std::vector<std::string> waiting = store.WaitingReservations(user);
  std::size_t by_card = 0;
  // The per-card count compares the converted card with each waiting line's card, byte for byte.
  for (const std::string& line : waiting) {
    const std::optional<ReservationParts> parts = SplitReservationLine(line);
    if (parts && parts->card == *wire_card) ++by_card;
  }
  // Duplicates are looked for among both waiting and fetched web reservations, in UTF-8. This
  // happens before the limits are checked, so a repeat reports kAlreadyPlaced even when the card
  // is at its limit.
  for (const WebReservation& made : ReadWebReservations(store, *account)) {
    if (made.item == item && made.card == card) return PlaceOutcome::kAlreadyPlaced;
  }
  // The list limit counts every waiting line, hand-made ones included.
  if (by_card >= kMaxWaitingPerCard || waiting.size() >= kMaxWaitingLines) {
    return PlaceOutcome::kTooMany;
  }
  store.AddReservations(user, {FormatReservationLine(*wire_item, *wire_card, now)});
  return PlaceOutcome::kPlaced;
}

bool WithdrawWebReservation(const AccountStore& store, const std::string& user,
                            const std::string& item, const std::string& card) {
  StoreLock lock(store);
  const std::optional<Account> account = store.Find(user);
  if (!account) return false;
  const std::string code_page = CodePageOf(*account);
  const std::optional<std::string> wire_item = internal::ToCodePage(item, code_page);
  const std::optional<std::string> wire_card = internal::ToCodePage(card, code_page);
  if (!wire_item || !wire_card) return false;
  const std::optional<std::string> line =
      WaitingLine(store.WaitingReservations(user), *wire_item, *wire_card);
  // Only waiting lines can be removed; a reservation already fetched gives false.
  return line && store.RemoveWaitingReservation(user, *line);
}

}  // namespace shelvex::host::patrons
