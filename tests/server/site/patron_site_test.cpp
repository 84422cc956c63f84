// Patrons on the web library over loopback: the sample library uploaded by the client with loans,
// reservations and fines written by the test, patrons signing in with curl as their browser. What
// the pages must show comes from the tables as the test wrote them and as python3-dbfread reads
// them, not from the server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/server/site/patron_fixture.h"

namespace shelvex::test_support {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// One text serves every kind of refusal, so the page never tells which of card or value was wrong.
// The refusal test compares all its cases against this.
constexpr char kRefusal[] =
    "Signing in did not work: the card number and the phone do not belong together, or there were "
    "too many attempts. Please check both and try again in a few minutes.";

// Drops the first 32 and last 4 characters of the paragraph's contents, leaving the text compared
// with kRefusal. With no such paragraph it returns "(none)", so a failure message shows the
// absence rather than an empty string.
std::string Refusal(const Page& page) {
  const std::string shown = Between(page.body, "<p class=\"refusal\" role=\"alert\">", "</p>");
  return shown.empty() ? "(none)" : shown.substr(32, shown.size() - 36);
}

// Returns the permission bits only. When stat fails it returns 01000, which lies outside 0777 and
// so can never equal an expected mode such as 0700 or 0600; a missing file fails the check.
unsigned ModeOf(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 01000;
}

TEST_F(PatronTest, APatronSeesExactlyTheirOwnLoansAndFines) {
  ASSERT_NO_FATAL_FAILURE(UploadLibraryWithPatrons());
  const std::vector<SampleBook> books = Books();
  const std::vector<SamplePatron> patrons = Patrons();
  ASSERT_EQ(patrons.size(), 5u);
  const SamplePatron& member = patrons[1];
  ASSERT_EQ(member.id, "2");

  // Blanks around the card number and within the second value do not matter.
  const std::string spaced = " " + member.phone.substr(0, 4) + " " + member.phone.substr(4) + " ";
  Page signed_in = SignIn("ann", " 2 ", spaced);
  EXPECT_EQ(signed_in.status, 303);
  EXPECT_THAT(signed_in.headers, HasSubstr("Location: /loans?user=lib1\r\n"));
  // The session cookie is HttpOnly and SameSite=Strict, and lacks Secure here because the test
  // talks plain HTTP; the last test covers when Secure appears.
  EXPECT_THAT(signed_in.headers, HasSubstr("; Path=/; HttpOnly; SameSite=Strict\r\n"));
  EXPECT_THAT(signed_in.headers, Not(HasSubstr("Secure")));

  Page loans = Visit("ann", "/loans?user=lib1");
  ASSERT_EQ(loans.status, 200);
  EXPECT_THAT(loans.headers, HasSubstr("Cache-Control: no-store\r\n"));
  EXPECT_THAT(loans.body, HasSubstr("<span class=\"patron-card\">Card 2</span>"));
  // The items are named as the grid names them: by the first column of columns.txt, AUTHOR.
  const std::string table = Between(loans.body, "<table class=\"patron-table loans\">", "</table>");
  // The loans table has three rows. The two checked are member 2's: item 3, shown with the Overdue
  // mark for IsoDay(-9), and item 7 for IsoDay(16).
  EXPECT_EQ(Count(table, "<tr"), 3);
  EXPECT_THAT(table,
              HasSubstr("<tr class=\"overdue\"><td><a href=\"/details?user=lib1&amp;item=3\">" +
                        books[2].author + "</a></td><td>" + IsoDay(-9) +
                        " <strong class=\"overdue-mark\">Overdue</strong></td></tr>"));
  EXPECT_THAT(table, HasSubstr("<tr><td><a href=\"/details?user=lib1&amp;item=7\">" +
                               books[6].author + "</a></td><td>" + IsoDay(16) + "</td></tr>"));
  const std::string fines = Between(loans.body, "<table class=\"patron-table fines\">", "</table>");
  EXPECT_THAT(fines, HasSubstr("<th scope=\"col\">Amount</th><th scope=\"col\">Reason</th>"));
  EXPECT_THAT(fines, HasSubstr("<tr><td>1.25</td><td>Late return</td></tr>\n"
                               "<tr><td>3.50</td><td>Damaged cover</td></tr>\n</tbody>"));
  // The total 4.75 is the sum of the two fines, 1.25 and 3.50.
  EXPECT_THAT(loans.body, HasSubstr("<p class=\"fines-total\">Total: <strong>4.75</strong></p>"));
  // Item 5 and the 0.75 fine belong to member 4 and must not leak onto member 2's page.
  EXPECT_THAT(loans.body, Not(HasSubstr("item=5\"")));  // member 4's loan
  EXPECT_THAT(loans.body, Not(HasSubstr("0.75")));      // member 4's fine

  // Member 4's own page shows theirs; nothing of the borrowers table is on any page.
  ASSERT_EQ(SignIn("bo", "4", patrons[3].phone).status, 303);
  Page other = Visit("bo", "/loans?user=lib1");
  EXPECT_THAT(other.body, HasSubstr("item=5\">" + books[4].author + "</a></td><td>" + IsoDay(3) +
                                    "</td></tr>"));
  EXPECT_THAT(other.body, HasSubstr("Total: <strong>0.75</strong>"));
  // Both patrons' pages from four paths are gathered. No borrower's name, address, phone or email
  // may appear anywhere, even though the phone is what each patron signs in with.
  std::string pages = loans.body + other.body;
  for (const char* path : {"/?user=lib1", "/details?user=lib1&item=3", "/reservations?user=lib1"}) {
    pages += Visit("ann", path).body + Visit("bo", path).body;
  }
  for (const SamplePatron& patron : patrons) {
    for (const std::string& value : {patron.name, patron.address, patron.phone, patron.email}) {
      EXPECT_THAT(pages, Not(HasSubstr(value))) << "a borrower's data on a page: " << value;
    }
  }
}

TEST_F(PatronTest, AReservationOnTheSiteReachesTheLibrarysReservationFile) {
  ASSERT_NO_FATAL_FAILURE(UploadLibraryWithPatrons());
  const std::vector<SampleBook> books = Books();
  const std::vector<SamplePatron> patrons = Patrons();
  // The library's file starts with a line of its own, ending in CRLF; the fetch later must append
  // after it, not replace it.
  WriteAll(home() / "data" / "new_res.txt", "17;3;3/1/2024\r\n");
  const fs::path waiting = root() / "accounts" / "lib1" / "reservations.txt";

  // On the shelf: book 1. On loan and reserved in the library's tables: book 3.
  Page main = Get("/?user=lib1");
  EXPECT_THAT(Between(main.body, "item=1#selected", "</li>"),
              HasSubstr("<p class=\"availability\"><span class=\"status available\">Available"
                        "</span></p>"));
  EXPECT_THAT(Between(main.body, "item=3#selected", "</li>"),
              HasSubstr("<span class=\"status on-loan\">On loan, due " + IsoDay(-9) +
                        "</span> <span class=\"reserved\">Reserved</span>"));

  ASSERT_EQ(SignIn("bo", "4", patrons[3].phone).status, 303);
  Page details = Visit("bo", "/details?user=lib1&item=1");
  EXPECT_THAT(details.body, HasSubstr("<button type=\"submit\">Reserve this item</button>"));
  const std::string token = FormToken(details, "/reserve?user=lib1");
  ASSERT_FALSE(token.empty());
  Page reserved = Visit("bo", "/reserve?user=lib1", {{"form_token", token}, {"item", "1"}});
  EXPECT_EQ(reserved.status, 303);
  EXPECT_THAT(reserved.headers, HasSubstr("Location: /reservations?user=lib1\r\n"));
  // The server's waiting file holds item;card;ManagerDay(0) ending in LF. The fetch rewrites the
  // same line with CRLF into the library's file.
  EXPECT_EQ(ReadAll(waiting), "1;4;" + ManagerDay(0) + "\n");

  Page list = Visit("bo", "/reservations?user=lib1");
  EXPECT_THAT(list.body,
              HasSubstr("<p class=\"flash\" role=\"status\">You have reserved \xE2\x80\x9C" +
                        books[0].author + "\xE2\x80\x9D."));
  EXPECT_THAT(list.body, HasSubstr(">" + books[2].author +
                                   "</a></td><td>Held for you by the library</td><td></td>"));
  EXPECT_THAT(list.body, HasSubstr(">" + books[0].author +
                                   "</a></td><td>Waiting for the library to fetch it</td><td><form "
                                   "method=\"post\" action=\"/withdraw?user=lib1\">"));
  EXPECT_THAT(Visit("bo", "/details?user=lib1&item=1").body,
              HasSubstr("<p>You have reserved this item.</p>"));

  // Once per item; not an item the patron has on loan.
  struct Again {
    std::string item;
    std::string notice;
  };
  // The same form token is reused for both attempts. Item 1 is already reserved, and item 5 is
  // member 4's loan from the first test. Each attempt still redirects with 303 but only sets a
  // notice, and the waiting file stays as it was.
  for (const Again& again :
       {Again{"1", "You have reserved \xE2\x80\x9C" + books[0].author + "\xE2\x80\x9D already."},
        Again{"5", "You have \xE2\x80\x9C" + books[4].author + "\xE2\x80\x9D on loan."}}) {
    EXPECT_EQ(
        Visit("bo", "/reserve?user=lib1", {{"form_token", token}, {"item", again.item}}).status,
        303);
    EXPECT_THAT(Visit("bo", "/reservations?user=lib1").body, HasSubstr(again.notice));
  }
  EXPECT_EQ(ReadAll(waiting), "1;4;" + ManagerDay(0) + "\n");
  // Availability and reservation are shown independently: book 1 is on the shelf yet marked
  // Reserved.
  EXPECT_THAT(Between(Get("/?user=lib1").body, "item=1#selected", "</li>"),
              HasSubstr("Available</span> <span class=\"reserved\">Reserved</span>"));

  // The client fetches it: the line joins the library's file after the lines already there.
  ProgramResult fetched = Shelvex("reservations");
  ASSERT_EQ(fetched.exit_code, 0) << fetched.output << fetched.errors;
  EXPECT_EQ(ReadAll(home() / "data" / "new_res.txt"),
            "17;3;3/1/2024\r\n1;4;" + ManagerDay(0) + "\r\n");
  EXPECT_EQ(ReadAll(waiting), "");
  list = Visit("bo", "/reservations?user=lib1");
  EXPECT_THAT(list.body,
              HasSubstr(">" + books[0].author + "</a></td><td>Sent to the library</td><td></td>"));
  EXPECT_THAT(Between(Get("/?user=lib1").body, "item=1#selected", "</li>"),
              HasSubstr("<span class=\"reserved\">Reserved</span>"));

  // Withdrawing: not once fetched; yes while it waits.
  Visit("bo", "/withdraw?user=lib1", {{"form_token", token}, {"item", "1"}});
  EXPECT_THAT(Visit("bo", "/reservations?user=lib1").body,
              HasSubstr("has been sent to the library already; please ask the library to cancel "
                        "it."));
  Visit("bo", "/reserve?user=lib1", {{"form_token", token}, {"item", "2"}});
  EXPECT_EQ(ReadAll(waiting), "2;4;" + ManagerDay(0) + "\n");
  Page withdrawn = Visit("bo", "/withdraw?user=lib1", {{"form_token", token}, {"item", "2"}});
  EXPECT_EQ(withdrawn.status, 303);
  EXPECT_EQ(ReadAll(waiting), "");
  EXPECT_THAT(Visit("bo", "/reservations?user=lib1").body,
              HasSubstr("Your reservation of \xE2\x80\x9C" + books[1].author +
                        "\xE2\x80\x9D has been withdrawn."));

  // The account's files are the server's user's alone.
  const fs::path account = root() / "accounts" / "lib1";
  // Accounts, the account, and its files folder are 0700, and the files in them are 0600.
  EXPECT_EQ(ModeOf(root() / "accounts"), 0700u);
  EXPECT_EQ(ModeOf(account), 0700u);
  EXPECT_EQ(ModeOf(account / "files"), 0700u);
  EXPECT_EQ(ModeOf(account / "files" / "borrowers.xml"), 0600u);
  EXPECT_EQ(ModeOf(waiting), 0600u);
  EXPECT_EQ(ModeOf(account / "catalogue" / "current" / "catalogue.db"), 0600u);
}

// Three different causes of refusal each get a 403, the same text, and no session cookie.
TEST_F(PatronTest, RefusedSignInsAllGetOneAnswerAndTheLogKeepsNoCardOrValue) {
  ASSERT_NO_FATAL_FAILURE(UploadLibraryWithPatrons());
  const std::vector<SamplePatron> patrons = Patrons();
  const std::string phone = patrons[1].phone;
  struct Case {
    const char* label;
    std::string card;
    std::string value;
  };
  const Case refused[] = {
      {"a wrong second value", "2", "555-0000"},
      {"a card that does not exist", "987654", phone},
      {"no second value", "2", ""},
  };
  for (const Case& c : refused) {
    Page page = SignIn("x", c.card, c.value);
    EXPECT_EQ(page.status, 403) << c.label;
    EXPECT_EQ(Refusal(page), kRefusal) << c.label;
    EXPECT_THAT(page.headers, Not(HasSubstr("Set-Cookie: session="))) << c.label;
  }
  // Five failures of one card: even its right second value is refused now, with the same answer.
  for (int i = 0; i < 3; ++i) SignIn("x", "2", "555-0001");
  Page limited = SignIn("x", "2", phone);
  EXPECT_EQ(limited.status, 403);
  EXPECT_EQ(Refusal(limited), kRefusal);
  // Client x never got a session, so the loans page redirects instead of showing.
  EXPECT_EQ(Visit("x", "/loans?user=lib1").status, 303);
  // Another card is not held up by it.
  EXPECT_EQ(SignIn("y", "4", patrons[3].phone).status, 303);

  // The log line keeps method, path, status and content type, but none of the card numbers or
  // values tried.
  const std::string log = ReadAll(this->log());
  EXPECT_THAT(log, HasSubstr("POST /sign-in?user=lib1 -> 403 <text/html, "));
  for (const std::string& secret : {phone, std::string("555-0000"), std::string("987654")}) {
    EXPECT_THAT(log, Not(HasSubstr(secret)));
  }
}

// Each form token belongs to one session. Ann's token, taken from her sign-out form, must fail in
// Bo's session. The all-'A' token has the 43-character length of a real one, so only its value is
// wrong.
TEST_F(PatronTest, AFormWithoutItsTokenChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(UploadLibraryWithPatrons());
  const std::vector<SamplePatron> patrons = Patrons();
  const fs::path waiting = root() / "accounts" / "lib1" / "reservations.txt";
  ASSERT_EQ(SignIn("bo", "4", patrons[3].phone).status, 303);
  ASSERT_EQ(SignIn("ann", "2", patrons[1].phone).status, 303);
  const std::string anns = FormToken(Visit("ann", "/?user=lib1"), "/sign-out?user=lib1");
  ASSERT_FALSE(anns.empty());

  struct Case {
    const char* label;
    std::string path;
    Fields fields;
  };
  const Case cases[] = {
      {"a reservation without a token", "/reserve?user=lib1", {{"item", "1"}}},
      {"a reservation with another session's token",
       "/reserve?user=lib1",
       {{"form_token", anns}, {"item", "1"}}},
      {"a sign-out without a token", "/sign-out?user=lib1", {{"x", "1"}}},
      {"a withdrawal with a made-up token",
       "/withdraw?user=lib1",
       {{"form_token", std::string(43, 'A')}, {"item", "1"}}},
  };
  for (const Case& c : cases) {
    Page page = Visit("bo", c.path, c.fields);
    EXPECT_EQ(page.status, 403) << c.label;
    EXPECT_THAT(page.body, HasSubstr("<h1>This form has expired</h1>")) << c.label;
  }
  // Passes whether the waiting file was never created or is empty.
  EXPECT_FALSE(fs::exists(waiting) && !ReadAll(waiting).empty());
  EXPECT_EQ(Visit("bo", "/loans?user=lib1").status, 200) << "still signed in";

  // A sign-in form sent without the cookie its page set (from another site, say).
  Page form = Visit("ann", "/sign-in?user=lib1");  // signed in: sent on
  EXPECT_EQ(form.status, 303);
  Page forged =
      Visit("stranger", "/sign-in?user=lib1",
            {{"form_token", std::string(43, 'A')}, {"card", "4"}, {"check", patrons[3].phone}});
  EXPECT_EQ(forged.status, 403);
  EXPECT_THAT(forged.headers, Not(HasSubstr("Set-Cookie: session=")));

  // With its token, signing out ends the session.
  Page out = Visit("bo", "/sign-out?user=lib1",
                   {{"form_token", FormToken(Visit("bo", "/?user=lib1"), "/sign-out?user=lib1")}});
  // Max-Age=0 tells the browser to drop the cookie, and the server has ended the session too: the
  // loans page now redirects.
  EXPECT_EQ(out.status, 303);
  EXPECT_THAT(out.headers, HasSubstr("Set-Cookie: session=; Path=/; HttpOnly; SameSite=Strict; "
                                     "Max-Age=0\r\n"));
  EXPECT_EQ(Visit("bo", "/loans?user=lib1").status, 303);
}

// The token is taken once, before the loop. It stays valid every round because Bo's session
// survives the option uploads. Reserving item 2 gives 303 whether the reservation is new or
// already exists.
TEST_F(PatronTest, TheLibrarysOptionsTakeThePatronPagesAway) {
  ASSERT_NO_FATAL_FAILURE(UploadLibraryWithPatrons());
  const std::vector<SamplePatron> patrons = Patrons();
  ASSERT_EQ(SignIn("bo", "4", patrons[3].phone).status, 303);
  const std::string token = FormToken(Visit("bo", "/?user=lib1"), "/sign-out?user=lib1");
  struct Case {
    std::string allow, accept;
    int sign_in, loans, reservations, reserve;  // statuses for a signed-in patron
    bool sign_in_link, loans_link, reserve_button;
  };
  // Reserving needs a signed-in patron, so signing in stays while either option is "Y".
  const Case cases[] = {
      {"Y", "Y", 303, 200, 200, 303, true, true, true},
      {"N", "Y", 303, 404, 200, 303, true, false, true},
      {"Y", "N", 303, 200, 404, 404, true, true, false},
      {"N", "N", 404, 404, 404, 404, false, false, false},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("allowpatroninfo=" + c.allow + " acceptreservations=" + c.accept);
    // A header that differs each round lets WaitForPage tell when the new options are live, before
    // any status is checked.
    const std::string header = "Round " + std::to_string(++round);
    WriteOptions(
        {"header=" + header, "allowpatroninfo=" + c.allow, "acceptreservations=" + c.accept});
    ProgramResult options = Shelvex("upload-options");
    ASSERT_EQ(options.exit_code, 0) << options.output << options.errors;
    WaitForPage("/?user=lib1", header);

    EXPECT_EQ(Visit("bo", "/sign-in?user=lib1").status, c.sign_in);
    EXPECT_EQ(Visit("bo", "/loans?user=lib1").status, c.loans);
    EXPECT_EQ(Visit("bo", "/reservations?user=lib1").status, c.reservations);
    EXPECT_EQ(Visit("bo", "/reserve?user=lib1", {{"form_token", token}, {"item", "2"}}).status,
              c.reserve);
    if (c.reserve == 404) {
      EXPECT_EQ(Visit("bo", "/withdraw?user=lib1", {{"form_token", token}, {"item", "2"}}).status,
                404);
    }
    EXPECT_EQ(Get("/?user=lib1").body.find(">Sign in</a>") != std::string::npos, c.sign_in_link);
    const std::string mine = Visit("bo", "/?user=lib1").body;
    EXPECT_EQ(mine.find("Your loans and fines") != std::string::npos, c.loans_link);
    EXPECT_EQ(Visit("bo", "/details?user=lib1&item=6").body.find("Reserve this item") !=
                  std::string::npos,
              c.reserve_button);
    // A visitor who is not signed in sees "Sign in to reserve" exactly when reserving is on.
    EXPECT_EQ(Get("/details?user=lib1&item=6").body.find("Sign in to reserve") != std::string::npos,
              c.reserve_button);
  }
}

TEST_F(PatronTest, CookiesAreSecureOnlyWhenPatronsComeOverHttps) {
  ASSERT_NO_FATAL_FAILURE(UploadLibraryWithPatrons());
  struct Case {
    const char* label;
    std::vector<std::string> serve;
    std::vector<std::string> request;
    bool secure;
  };
  const std::vector<std::string> https = {"-H", "X-Forwarded-Proto: https"};
  const Case cases[] = {
      {"plain HTTP", {}, {}, false},
      {"a proxy's header from a client that is no trusted proxy", {}, https, false},
      {"a trusted proxy that says HTTPS", {"--trusted-proxy", "127.0.0.1"}, https, true},
      {"a trusted proxy that says nothing", {"--trusted-proxy", "127.0.0.0/8"}, {}, false},
      {"a site reached only over HTTPS", {"--site-https"}, {}, true},
  };
  for (const Case& c : cases) {
    Serve(c.serve);
    Page page = Get("/sign-in?user=lib1", c.request);
    // The sign-in page sets its own signin cookie, separate from the session cookie, and both must
    // share the same attributes.
    const std::string cookie = Between(page.headers, "Set-Cookie: signin=", "\r\n");
    EXPECT_THAT(cookie, HasSubstr("; Path=/; HttpOnly; SameSite=Strict")) << c.label;
    EXPECT_EQ(cookie.find("; Secure") != std::string::npos, c.secure) << c.label << ": " << cookie;
  }
}

}  // namespace
}  // namespace shelvex::test_support
