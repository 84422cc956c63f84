#pragma once

#include <string>

#include "server/site/patron_page_model.h"

namespace shelvex::host::site {

// The HTML of a patron's pages, rendered with RenderPage.
std::string RenderSignInPage(const SignInPage& page);
std::string RenderLoansPage(const LoansPage& page);
std::string RenderReservationsPage(const ReservationsPage& page);

}  // namespace shelvex::host::site
