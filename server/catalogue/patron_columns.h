#pragma once

#include <map>
#include <string>
#include <string_view>

namespace shelvex::host::catalogue {

// The parts that columns of the role tables play for availability and the patron pages. The tables'
// column names are the cataloguing program's, so each part is found by a rule (see PatronRoles in
// internal/patron_roles.h) unless the library's account names the column itself.
//   item          the library table's item key: what loans and reservations name an item by
//   card          the borrowers table's card number
//   check         the borrowers column whose value a patron gives beside the card number to sign
//                 in (the last name, the telephone number, ...); no rule: no sign-in without it
//   loan.item     loan.xml: the item on loan         loan.card     who has it
//   loan.due      loan.xml: the due date
//   reserve.item  reserve.xml: the item reserved     reserve.card  who reserved it
//   fines.card    fines.xml: who owes the fine       fines.amount  how much
inline constexpr std::string_view kPatronColumnRoles[] = {
    "item",     "card",         "check",        "loan.item",  "loan.card",
    "loan.due", "reserve.item", "reserve.card", "fines.card", "fines.amount"};

// Column names an account chose, by role; a role that is missing follows the rule.
using PatronColumnChoices = std::map<std::string, std::string, std::less<>>;

inline bool IsPatronColumnRole(std::string_view role) {
  for (std::string_view known : kPatronColumnRoles) {
    if (known == role) return true;
  }
  return false;
}

}  // namespace shelvex::host::catalogue
