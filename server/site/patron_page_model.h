#pragma once

#include <string>
#include <vector>

#include "server/site/page_model.h"

namespace shelvex::host::site {

// What a patron's own pages show, as plain values (see page_model.h).

// The sign-in form.
struct SignInPage {
  PageFrame frame;
  std::string action_url;
  std::string form_token;
  std::string item;          // the item the patron wants to reserve, taken up after signing in
  std::string second_label;  // what the library asks beside the card number: "Name", "Phone"
  std::string refusal;       // why the last attempt was refused
};

struct LoanLine {
  std::string name;
  std::string url;  // the item's details page; empty when the catalogue lacks it
  std::string due;  // "2024-03-28"; empty when not known
  bool overdue = false;
};

// "Your loans and fines".
struct LoansPage {
  PageFrame frame;
  std::vector<LoanLine> loans;
  bool fines_known = false;  // the upload carried a fines table
  std::vector<std::string> fine_columns;
  std::vector<std::vector<std::string>> fines;
  std::string total;  // empty without an amount column
};

struct ReservationEntry {
  std::string name;
  std::string url;
  std::string state;         // "Held by the library", "Sent to the library", "Waiting to be sent"
  std::string withdraw_url;  // the withdraw form's action; empty when it cannot be withdrawn
  std::string form_token;
  std::string item;
};

// "Your reservations".
struct ReservationsPage {
  PageFrame frame;
  std::vector<ReservationEntry> reservations;
};

}  // namespace shelvex::host::site
