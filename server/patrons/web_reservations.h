#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace shelvex::host {
class AccountStore;
struct Account;
}  // namespace shelvex::host

namespace shelvex::host::patrons {

// Patrons' reservations kept in the account's waiting list (reservations.txt) until the library
// fetches them, as lines of FormatReservationLine in the library's code page.

// Reservations by one card that may wait at once, and lines the whole waiting list may hold, so
// that nobody can fill the library's list (or the server's disk).
inline constexpr std::size_t kMaxWaitingPerCard = 20;
inline constexpr std::size_t kMaxWaitingLines = 10'000;

// A reservation made on the site that the library's uploads cannot show yet.
struct WebReservation {
  std::string item;  // UTF-8
  std::string card;
  bool waiting = false;  // not fetched yet: the patron may still withdraw it
};

// The account's reservations that wait, and those the library fetched since its last full upload
// (its next upload's reservations table will hold them). Lines of another form are passed over.
std::vector<WebReservation> ReadWebReservations(const AccountStore& store, const Account& account);

enum class PlaceOutcome {
  kPlaced,
  kAlreadyPlaced,   // this card has a web reservation of the item already
  kTooMany,         // kMaxWaitingPerCard or kMaxWaitingLines reached
  kNotExpressible,  // the key or card holds ";", a line break or a character of no code page
};

// Adds the line for `item` reserved by `card` today to `user`'s waiting list, under the store's
// lock. Throws what the store throws.
PlaceOutcome PlaceWebReservation(const AccountStore& store, const std::string& user,
                                 const std::string& item, const std::string& card, std::time_t now);

// Removes the waiting reservation of `item` by `card`; false when none waits (it has been
// fetched). Under the store's lock.
bool WithdrawWebReservation(const AccountStore& store, const std::string& user,
                            const std::string& item, const std::string& card);

}  // namespace shelvex::host::patrons
