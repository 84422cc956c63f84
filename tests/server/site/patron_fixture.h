#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/server/site/web_library_fixture.h"
#include "tests/support/dbf_writer.h"

namespace shelvex::test_support {

// The patron pages' fixture: the sample library with loans, reservations and fines written here,
// around today's date, and patrons who sign in with a browser of their own (a cookie jar).

// One borrower of the sample library as dbfread reads patron.dbf.
struct SamplePatron {
  std::string id, name, address, phone, email;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// The local date `offset` days from today.
inline std::tm LocalDay(int offset) {
  std::time_t now = std::time(nullptr) + static_cast<std::time_t>(offset) * 86400;
  std::tm day{};
  localtime_r(&now, &day);
  return day;
}

// "2026-03-04", as the pages show dates, and "3/4/2026", as the manager writes them.
inline std::string IsoDay(int offset) {
  std::tm day = LocalDay(offset);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return text;
}
inline std::string ManagerDay(int offset) {
  std::tm day = LocalDay(offset);
  return std::to_string(day.tm_mon + 1) + "/" + std::to_string(day.tm_mday) + "/" +
         std::to_string(day.tm_year + 1900);
}

class PatronTest : public WebLibraryTest {
 protected:
  // The sample library's tables, but loans, reservations and fines of the test's own:
  //   loans:        book 3 to member 2, due 9 days ago; book 7 to member 2, due in 16 days;
  //                 book 5 to member 4, due in 3 days
  //   reservations: book 3 by member 4; book 11 by member 2
  //   fines:        member 2: 1.25 "Late return" and 3.5 "Damaged cover"; member 4: 0.75
  // and the options `options`. Patrons sign in with their PHONE.
  void UploadLibraryWithPatrons(const std::vector<std::string>& options = {
                                    "allowpatroninfo=Y", "acceptreservations=Y"}) {
    Host({"add-account", "--root", Root(), "--user", "lib1"});
    Host({"set-account", "--root", Root(), "--user", "lib1", "--column", "check=PHONE"});
    WriteProgramFolder();
    WritePatronTables();
    WriteOptions(options);
    Serve();
    ProgramResult upload = Shelvex("upload");
    ASSERT_EQ(upload.exit_code, 0) << upload.output << upload.errors;
    WaitForPage("/?user=lib1", "card-title");
  }

  void WriteOptions(const std::vector<std::string>& options) {
    std::vector<std::string> lines = {"[Options]", "ipadd=127.0.0.1", "user=lib1"};
    lines.insert(lines.end(), options.begin(), options.end());
    WriteAnsiLines(home() / "db_upl.ini", lines);
  }

  void WritePatronTables() {
    const std::filesystem::path data = home() / "data";
    auto date = [](DbfWriter& row, int field, int offset) -> DbfWriter& {
      std::tm day = LocalDay(offset);
      return row.Date(field, day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    };
    {
      DbfWriter loans(data / "bookz.dbf", DbfFlavor::kDbase3,
                      {{"BOOK_ID", 'N', 8},
                       {"MEMBER_ID", 'N', 6},
                       {"OUT_DATE", 'D'},
                       {"DUE_DATE", 'D'},
                       {"RENEWED", 'L'}});
      for (auto [book, member, due] : {std::tuple{3, 2, -9}, {7, 2, 16}, {5, 4, 3}}) {
        loans.Integer(0, book).Integer(1, member);
        date(loans, 2, due - 21);
        date(loans, 3, due).Logical(4, false);
        loans.EndRecord();
      }
    }
    {
      DbfWriter reservations(data / "bookr.dbf", DbfFlavor::kDbase3,
                             {{"BOOK_ID", 'N', 8}, {"MEMBER_ID", 'N', 6}, {"PLACED", 'D'}});
      for (auto [book, member] : {std::pair{3, 4}, {11, 2}}) {
        reservations.Integer(0, book).Integer(1, member);
        date(reservations, 2, -1);
        reservations.EndRecord();
      }
    }
    DbfWriter fines(data / "fines.dbf", DbfFlavor::kDbase3,
                    {{"MEMBER_ID", 'N', 6}, {"AMOUNT", 'N', 8, 2}, {"REASON", 'C', 30}});
    for (auto [member, amount, reason] : {std::tuple{2, 1.25, "Late return"},
                                          {2, 3.5, "Damaged cover"},
                                          {4, 0.75, "Late return"}}) {
      fines.Integer(0, member).Number(1, amount).Text(2, reason);
      fines.EndRecord();
    }
  }

  // patron.dbf as python3-dbfread reads it.
  std::vector<SamplePatron> Patrons() {
    ProgramResult dump = RunProgram({"/usr/bin/python3", "-c",
                                     "import sys\nfrom dbfread import DBF\n"
                                     "for r in DBF(sys.argv[1], encoding='cp1252'):\n"
                                     "  print('\\t'.join(str(r[f]) for f in "
                                     "('ID','NAME','ADDRESS','PHONE','EMAIL')))\n",
                                     (home() / "data" / "patron.dbf").string()});
    EXPECT_EQ(dump.exit_code, 0) << dump.errors;
    std::vector<SamplePatron> patrons;
    for (const std::string& line : Split(dump.output, '\n')) {
      if (line.empty()) continue;
      const std::vector<std::string> f = Split(line, '\t');
      patrons.push_back({f[0], f[1], f[2], f[3], f[4]});
    }
    return patrons;
  }

  // A page as the browser with the cookie jar `jar` gets it; with `fields`, a form sent to it.
  Page Visit(const std::string& jar, const std::string& path, const Fields& fields = {}) {
    std::vector<std::string> options{"-b", (temp_ / jar).string(), "-c", (temp_ / jar).string()};
    for (const auto& [name, value] : fields) {
      options.insert(options.end(), {"--data-urlencode", name + "=" + value});
    }
    return Get(path, options);
  }

  // The form token in the form whose action is `action` ("/reserve?user=lib1").
  static std::string FormToken(const Page& page, const std::string& action) {
    const std::string form = Between(page.body, "action=\"" + action + "\"", "</form>");
    const std::string marker = "name=\"form_token\" value=\"";
    const std::size_t at = form.find(marker);
    if (at == std::string::npos) return {};
    const std::size_t start = at + marker.size();
    return form.substr(start, form.find('"', start) - start);
  }

  // Signs in through the form, as a browser does.
  Page SignIn(const std::string& jar, const std::string& card, const std::string& value) {
    Page form = Visit(jar, "/sign-in?user=lib1");
    EXPECT_EQ(form.status, 200);
    return Visit(
        jar, "/sign-in?user=lib1",
        {{"form_token", FormToken(form, "/sign-in?user=lib1")}, {"card", card}, {"check", value}});
  }

  static std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
      std::size_t end = text.find(separator, start);
      parts.push_back(text.substr(start, end - start));
      if (end == std::string::npos) return parts;
      start = end + 1;
    }
  }
};

}  // namespace shelvex::test_support
