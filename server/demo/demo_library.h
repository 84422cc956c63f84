#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace shelvex::host::demo {

// The demonstration library's account, as the manager's "Web Library Demo" button names it.
inline constexpr char kDemoUser[] = "Oakhill";

// One made-up book of the demonstration library. Texts are UTF-8.
struct DemoBook {
  int id = 0;
  std::string title;
  std::string author;
  std::string category;
  std::string publisher;
  int year = 0;
  std::string isbn;  // 13 digits with a valid check digit
  int pages = 0;
  std::string shelf;
  std::string summary;
  std::string store_link;
  bool has_cover = false;
};

// `count` books with titles, authors and summaries made up from word lists, spread over a dozen
// categories; the same count always gives the same books.
std::vector<DemoBook> MakeDemoBooks(int count);

// The categories the books use, in cat.txt order.
const std::vector<std::string>& DemoCategories();

// Writes the files a full upload of the books leaves in an account's files folder, as the client
// writes them (8-bit text in windows-1252, CR LF lines): library.xml, library.lab, cat.txt, the
// four field lists and db_upl.ini with the demo's header, footer and display settings.
void WriteDemoUpload(const std::filesystem::path& folder, const std::vector<DemoBook>& books);

// A borrower of the demonstration library.
struct DemoPatron {
  int card = 0;
  std::string first_name;
  std::string last_name;
  std::string phone;
};

// The borrowers' column that patrons of the demonstration library sign in with, beside the card.
inline constexpr char kDemoCheckColumn[] = "LAST_NAME";

// Writes the files of the other role tables as a full upload leaves them: borrowers.xml (a few
// dozen borrowers), loan.xml (a tenth of `books` out, due around `now`, some overdue),
// reserve.xml and fines.xml, each with its .lab file. Gives the borrower to try signing in with:
// they have three loans, one overdue, a reservation and a fine.
DemoPatron WriteDemoPatrons(const std::filesystem::path& folder, const std::vector<DemoBook>& books,
                            std::time_t now);

// Writes a cover image, ISBN.svg, into `folder` for each book that has one.
void WriteDemoCovers(const std::filesystem::path& folder, const std::vector<DemoBook>& books);

}  // namespace shelvex::host::demo
