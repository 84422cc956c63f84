/*
 * Builds a made-up set of borrowers, loans, reservations and fines for the demonstration library
 * and writes each table into `folder` as a data packet with its field names file. Every pick comes
 * from one DemoNumbers built from a fixed seed. All dates are counted from the local day of `now`.
 * The first card gets loans, a reservation and a fine set by hand, so there is one patron whose
 * data is known, and that patron is the one returned.
 */
#include <array>
#include <chrono>
#include <cstdio>
#include <set>

#include "server/demo/demo_library.h"
#include "server/demo/demo_numbers.h"
#include "server/demo/demo_packet.h"
#include "server/internal/atomic_file.h"

namespace shelvex::host::demo {

namespace {

namespace fs = std::filesystem;
using Days = std::chrono::sys_days;

// Cards run from kFirstCard upward, one per borrower: 24001 to 24040.
constexpr int kBorrowers = 40;
constexpr int kFirstCard = 24001;
constexpr int kReservations = 25;

constexpr std::array kFirstNames = {"Anna", "Bela",  "Carl", "Dora",  "Emil",   "Frida",
                                    "Gus",  "Hanne", "Ivo",  "Jette", "Knut",   "Liv",
                                    "Max",  "Nele",  "Olaf", "Pia",   "Rasmus", "Sofie"};
constexpr std::array kLastNames = {
    "Abbott", "Bjørk", "Cole", "Dahl",   "Eriksen", "Falk",  "Grant",   "Holm", "Irving", "Juul",
    "Kemp",   "Lund",  "Moss", "Nyberg", "Olsen",   "Price", "Quigley", "Rowe", "Strand", "Thorne"};
constexpr std::array kReasons = {"Late return", "Damaged cover", "Lost library card",
                                 "Late return of a DVD"};

const std::vector<PacketField> kBorrowerFields = {
    {"CARD", "fieldtype=\"i4\""},
    {"FIRST_NAME", "fieldtype=\"string\" WIDTH=\"20\""},
    {"LAST_NAME", "fieldtype=\"string\" WIDTH=\"30\""},
    {"PHONE", "fieldtype=\"string\" WIDTH=\"15\""},
    {"EMAIL", "fieldtype=\"string\" WIDTH=\"50\""}};
const std::vector<PacketField> kLoanFields = {{"BOOK_ID", "fieldtype=\"i4\""},
                                              {"CARD", "fieldtype=\"i4\""},
                                              {"OUT_DATE", "fieldtype=\"date\""},
                                              {"DUE_DATE", "fieldtype=\"date\""}};
const std::vector<PacketField> kReserveFields = {{"BOOK_ID", "fieldtype=\"i4\""},
                                                 {"CARD", "fieldtype=\"i4\""},
                                                 {"PLACED", "fieldtype=\"date\""}};
const std::vector<PacketField> kFineFields = {
    {"CARD", "fieldtype=\"i4\""},
    {"AMOUNT", "fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"8\""},
    {"REASON", "fieldtype=\"string\" WIDTH=\"30\""},
    {"CHARGED", "fieldtype=\"date\""}};

// A day as the data packet writes dates.
std::string PacketDate(Days day) {
  // Packet dates are eight digits with no separators: 14 March 2024 gives "20240314".
  const std::chrono::year_month_day date(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

// Uses localtime_r, so this is the calendar day where the server runs, not the UTC day; near
// midnight the two can differ by one.
Days LocalDay(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  return Days(std::chrono::year(local.tm_year + 1900) /
              std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)) /
              std::chrono::day(static_cast<unsigned>(local.tm_mday)));
}

// Two decimals from whole cents: 250 gives "2.50", and 1025 gives "10.25".
std::string Cents(int cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%02d", cents / 100, cents % 100);
  return text;
}

// Each table is two files with the same stem, the packet in .xml and its field names in .lab, each
// replaced atomically.
void Write(const fs::path& folder, const std::string& stem, const std::vector<PacketField>& fields,
           const std::vector<std::vector<std::string>>& rows) {
  internal::ReplaceFileAtomically(folder / (stem + ".xml"), DataPacket(fields, rows));
  internal::ReplaceFileAtomically(folder / (stem + ".lab"), FieldNamesFile(fields));
}

}  // namespace

DemoPatron WriteDemoPatrons(const fs::path& folder, const std::vector<DemoBook>& books,
                            std::time_t now) {
  DemoNumbers n(0x0a4b1e12);
  const Days today = LocalDay(now);
  std::vector<DemoPatron> patrons;
  std::vector<std::vector<std::string>> borrowers;
  for (int i = 0; i < kBorrowers; ++i) {
    DemoPatron patron{kFirstCard + i, n.Pick(kFirstNames), n.Pick(kLastNames),
                      "555-01" + std::to_string(10 + n.Below(90))};
    // The columns follow kBorrowerFields in order. The email joins the names as they are, so a
    // name such as "Bjørk" carries its UTF-8 letters into the address.
    borrowers.push_back({std::to_string(patron.card), patron.first_name, patron.last_name,
                         patron.phone,
                         patron.first_name + "." + patron.last_name + "@example.org"});
    patrons.push_back(std::move(patron));
  }

  // A tenth of the books are out, none twice; the first borrower has three, one of them overdue.
  std::vector<std::vector<std::string>> loans;
  // Book ids already lent. `lend` silently skips a book that is already out, so a book is never
  // lent twice, and the random loans may number fewer than count / 10.
  std::set<int> lent;
  auto lend = [&](const DemoBook& book, int card, int due_in_days) {
    if (!lent.insert(book.id).second) return;
    // Each loan lasts 21 days before its due date. A negative due_in_days makes the loan overdue:
    // -5 means it was due five days ago and went out 26 days ago.
    const Days due = today + std::chrono::days(due_in_days);
    loans.push_back({std::to_string(book.id), std::to_string(card),
                     PacketDate(due - std::chrono::days(21)), PacketDate(due)});
  };
  const int count = static_cast<int>(books.size());
  // The first borrower's three loans use books[0], books[7 % count] and books[14 % count], due in
  // -5, 7 and 19 days. With few books the indices can coincide, and `lend` then drops the repeats.
  for (int i = 0; i < 3 && i < count; ++i) lend(books[i * 7 % count], kFirstCard, -5 + i * 12);
  for (int i = 0; i < count / 10; ++i) {
    // Card offsets start at 1, past the first borrower, whose loans are set above.
    lend(books[n.Below(count)], kFirstCard + 1 + n.Below(kBorrowers - 1), -10 + n.Below(35));
  }
  std::vector<std::vector<std::string>> reserves;
  // `count > 0` keeps the modulo below from dividing by zero when there are no books.
  for (int i = 0; i < kReservations && count > 0; ++i) {
    const int card = i == 0 ? kFirstCard : kFirstCard + n.Below(kBorrowers);
    // Books are spread by (i * 13 + 5) % count: 5 for i = 0 and 18 for i = 1. Reservations are not
    // deduplicated.
    reserves.push_back({std::to_string(books[(i * 13 + 5) % count].id), std::to_string(card),
                        PacketDate(today - std::chrono::days(n.Below(20)))});
  }
  // One fixed fine for the first borrower: 2.50, charged nine days ago.
  std::vector<std::vector<std::string>> fines = {{std::to_string(kFirstCard), "2.50", "Late return",
                                                  PacketDate(today - std::chrono::days(9))}};
  // kBorrowers / 5 gives eight more fines on the other cards, in steps of 0.25 from 0.50.
  for (int i = 0; i < kBorrowers / 5; ++i) {
    fines.push_back({std::to_string(kFirstCard + 1 + n.Below(kBorrowers - 1)),
                     Cents(50 + 25 * n.Below(40)), n.Pick(kReasons),
                     PacketDate(today - std::chrono::days(n.Below(60)))});
  }

  Write(folder, "borrowers", kBorrowerFields, borrowers);
  Write(folder, "loan", kLoanFields, loans);
  Write(folder, "reserve", kReserveFields, reserves);
  Write(folder, "fines", kFineFields, fines);
  // `patrons` holds kBorrowers entries, so front() is card 24001.
  return patrons.front();
}

}  // namespace shelvex::host::demo
