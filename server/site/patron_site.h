#pragma once

#include <variant>

#include "server/http/request.h"
#include "server/http/response.h"
#include "server/site/library_pages.h"
#include "server/site/page_answers.h"
#include "server/site/patron_access.h"

namespace shelvex::host {
class AccountStore;
}

namespace shelvex::host::site {

// The patron's pages and forms of a library's site (see Site for the addresses). Each answers 404
// when the library does not offer it: sign-in when it neither shows patrons their records
// ("Allow Patron Information") nor takes reservations ("Accept Reservations"), the loans and fines
// without the first, reserving without the second; all of them until the account names the
// borrowers' column that patrons sign in with. Every form that changes something must carry the
// session's form token (the sign-in form: the token of its own cookie), else it changes nothing
// and is answered 403. Pages of a signed-in patron are never cached. Any thread.
class PatronSite final {
 public:
  // All must outlive the object.
  PatronSite(const AccountStore& store, PatronAccess& access, const PageAnswers& answers)
      : store_(store), access_(access), answers_(answers) {}
  PatronSite(const PatronSite&) = delete;
  PatronSite& operator=(const PatronSite&) = delete;

  http::Response SignInForm(const LibraryContext& library, const http::Request& request);
  http::Response SignIn(const LibraryContext& library, const http::Request& request);
  http::Response SignOut(const LibraryContext& library, const http::Request& request);
  http::Response Loans(const LibraryContext& library, const http::Request& request);
  http::Response Reservations(const LibraryContext& library, const http::Request& request);
  http::Response Reserve(const LibraryContext& library, const http::Request& request);
  http::Response Withdraw(const LibraryContext& library, const http::Request& request);

 private:
  http::Response SignInAnswer(const LibraryContext& library, const http::Request& request,
                              int status, const std::string& token, const std::string& item,
                              const std::string& refusal);
  // The form of a POST from the signed-in patron, or the answer that refuses it.
  std::variant<http::NameValues, http::Response> SessionForm(const LibraryContext& library,
                                                             const http::Request& request);
  http::Response Expired(const LibraryContext& library, const std::string& note) const;
  http::Response BackToReservations(const LibraryContext& library, std::string notice,
                                    std::string note);

  const AccountStore& store_;
  PatronAccess& access_;
  const PageAnswers& answers_;
};

}  // namespace shelvex::host::site
