#pragma once

#include <string>

#include "server/site/library_pages.h"
#include "server/site/patron_page_model.h"

namespace shelvex::host::site {

// The sign-in form, `form_token` being the token its cookie holds; `item` is the item to come back
// to, `refusal` what went wrong last.
SignInPage BuildSignInPage(const LibraryContext& library, const std::string& form_token,
                           const std::string& item, const std::string& refusal);

// The signed-in patron's loans (overdue ones marked) and fines with their total. The session must
// be there.
LoansPage BuildLoansPage(const LibraryContext& library);

// The signed-in patron's reservations: those in the library's reservations table, and those made
// on the site that it does not show yet, which may be withdrawn while they wait.
ReservationsPage BuildReservationsPage(const LibraryContext& library);

}  // namespace shelvex::host::site
