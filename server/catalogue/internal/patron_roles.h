#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "server/catalogue/patron_columns.h"
#include "server/catalogue/value.h"

namespace shelvex::host::catalogue::internal {

// The columns of one uploaded table, as far as the rule needs them.
struct TableColumns {
  bool present = false;  // the upload carried the table
  std::vector<std::string> names;
  std::vector<ValueKind> kinds;
  std::vector<std::size_t> primary_key;  // 0-based, from the packet's PRIMARY_KEY
};

struct RoleTables {
  TableColumns library, loan, reserve, borrowers, fines;
};

// The column (0-based, in its table) that plays each part; nullopt: none does, and what needs it
// is not offered.
struct PatronRoles {
  std::optional<std::size_t> item, card, check;
  std::optional<std::size_t> loan_item, loan_card, loan_due;
  std::optional<std::size_t> reserve_item, reserve_card;
  std::optional<std::size_t> fines_card, fines_amount;
  // What went wrong with the account's choices, for the server's log: "loan.due: loan.xml has no
  // column RETURN_BY; the rule chose DUE_DATE".
  std::vector<std::string> notes;
};

// Finds the parts by the account's `choices` (a column name, ignoring ASCII case), else by this
// rule, on names ignoring ASCII case:
//   item          the library table's primary key column, else its first column
//   card          the borrowers table's primary key column, else its first column
//   check         only what the account chose
//   loan.item, reserve.item
//                 the column named as the item key column, else the first whose name holds BOOK,
//                 ITEM or COPY, else the first column
//   loan.card, reserve.card, fines.card
//                 another column than the item column, named as the card number column, else the
//                 first whose name holds MEMBER, BORROWER, PATRON, CARD, READER or USER, else the
//                 first column that is not the item column
//   loan.due      the first date (or date-time) column whose name holds DUE or RETURN, else the
//                 last date column
//   fines.amount  the first number column but the card column whose name holds AMOUNT, FINE, FEE,
//                 SUM, TOTAL, CHARGE or OWED, else the first decimal or floating-point column but
//                 the card column
// A choice that names no column of its table is noted and the rule decides instead. Parts of a
// table the upload did not carry stay nullopt.
PatronRoles ResolvePatronRoles(const RoleTables& tables, const PatronColumnChoices& choices);

}  // namespace shelvex::host::catalogue::internal
