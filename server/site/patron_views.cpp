/*
 * Turns the patron page models into mstch data and renders each into the layout with RenderPage.
 * Each function starts from the frame data, adds the page's own fields, and names its template
 * ("sign_in", "loans" or "reservations"). Lists become arrays holding one map per entry, and each
 * list gets a has_ flag beside it so a template can tell an empty list from a full one.
 */
#include "server/site/patron_views.h"

#include "server/site/templates.h"
#include "server/site/view_data.h"

namespace shelvex::host::site {

std::string RenderSignInPage(const SignInPage& page) {
  mstch::map data = FrameData(page.frame);
  data.insert({{"action_url", page.action_url},
               {"form_token", page.form_token},
               {"item", page.item},
               {"second_label", page.second_label},
               {"refusal", page.refusal}});
  return RenderPage("sign_in", data);
}

std::string RenderLoansPage(const LoansPage& page) {
  mstch::map data = FrameData(page.frame);
  mstch::array loans;
  for (const LoanLine& loan : page.loans) {
    loans.emplace_back(mstch::map{
        {"name", loan.name}, {"url", loan.url}, {"due", loan.due}, {"overdue", loan.overdue}});
  }
  mstch::array fines;
  for (const std::vector<std::string>& row : page.fines) {
    // Each fine row is wrapped in a map under "cells", so the template can loop over rows and then
    // over the cells of each row.
    fines.emplace_back(mstch::map{{"cells", Texts(row)}});
  }
  // fines_known is passed apart from has_fines, so the template can treat an empty fine list and a
  // page without fine data differently.
  data.insert({{"loans", loans},
               {"has_loans", !page.loans.empty()},
               {"fines_known", page.fines_known},
               {"fine_columns", Texts(page.fine_columns)},
               {"fines", fines},
               {"has_fines", !page.fines.empty()},
               {"total", page.total}});
  return RenderPage("loans", data);
}

std::string RenderReservationsPage(const ReservationsPage& page) {
  mstch::map data = FrameData(page.frame);
  mstch::array reservations;
  for (const ReservationEntry& entry : page.reservations) {
    // Each entry carries its own form token and item, so its withdraw form can post them to
    // withdraw_url.
    reservations.emplace_back(mstch::map{{"name", entry.name},
                                         {"url", entry.url},
                                         {"state", entry.state},
                                         {"withdraw_url", entry.withdraw_url},
                                         {"form_token", entry.form_token},
                                         {"item", entry.item}});
  }
  data.insert({{"reservations", reservations}, {"has_reservations", !page.reservations.empty()}});
  return RenderPage("reservations", data);
}

}  // namespace shelvex::host::site
