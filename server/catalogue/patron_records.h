#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue/value.h"

namespace shelvex::host::catalogue {

// What the uploaded loans and reservations tables say of one item.
struct ItemState {
  bool on_loan = false;
  Value due;              // the earliest due date of its loans; null when none is known
  bool reserved = false;  // reserve.xml holds a reservation of it
};

struct PatronLoan {
  std::string item_key;
  Value due;  // null when the loans table gives none
};

// A borrower's rows of the fines table, without the column that names the borrower.
struct PatronFines {
  std::vector<std::string> columns;  // the fines table's field names
  std::vector<std::vector<Value>> rows;
  std::optional<std::size_t> amount;  // the amount's place in `columns`
  int amount_decimals = 0;            // the places the fines table gives its amounts
  std::string total;                  // the sum of the amounts ("12.50"); empty without them
};

// The uploaded loans, reservations, borrowers and fines tables, as far as availability and a
// signed-in patron's own pages need them. Nothing of the borrowers table ever leaves it but whether
// a card number and its second value belong together. Items and borrowers are named as the
// catalogue's item keys and the borrowers' card numbers are written (see patron_columns.h). One
// thread at a time, like the reader it belongs to.
class PatronRecords {
 public:
  virtual ~PatronRecords() = default;

  // Whether the upload carried a loans table (so that an item not in it is on the shelf), and a
  // reservations table.
  virtual bool HasLoans() const = 0;
  virtual bool HasReservations() const = 0;
  // Whether patrons can sign in: the borrowers table was uploaded and the account names the column
  // of the second value.
  virtual bool CanSignIn() const = 0;
  // The borrowers table's name of the column holding the second value; empty when none.
  virtual std::string SecondValueName() const = 0;

  // The state of each item of `keys`, in order.
  virtual std::vector<ItemState> States(const std::vector<std::string>& keys) = 0;
  // The card number as the borrowers table writes it, when `card` (blanks around it ignored) is
  // one and `second_value` matches its second value ignoring case and blanks; nullopt otherwise.
  virtual std::optional<std::string> SignIn(std::string_view card,
                                            std::string_view second_value) = 0;
  // The borrower's loans, reservations (item keys, in table order) and fines.
  virtual std::vector<PatronLoan> LoansOf(std::string_view card) = 0;
  virtual std::vector<std::string> ReservationsOf(std::string_view card) = 0;
  virtual PatronFines FinesOf(std::string_view card) = 0;
};

// The sum of `amounts` (integers, decimals, floating-point numbers; nulls count nothing) written
// with `decimals` places, at least two and as many as any amount has: "-3.5" and "10" give "6.50".
// Decimals are added exactly.
std::string SumAmounts(const std::vector<Value>& amounts, int decimals);
// One amount as SumAmounts writes it; empty for a null.
std::string AmountText(const Value& amount, int decimals);

}  // namespace shelvex::host::catalogue
