// The web library over loopback: a library uploaded with the real client (or an archive posted the
// way it posts one), then the site's pages as a browser gets them. What the pages must show is
// read from the uploaded table with python3-dbfread, not from the server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/server/site/web_library_fixture.h"

namespace shelvex::test_support {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The expected values come from Books(), so the pages are checked against book.dbf itself and not
// against anything the server reports.
TEST_F(WebLibraryTest, ShowsTheUploadedCatalogueAsTheLibrarianSetItUp) {
  ASSERT_NO_FATAL_FAILURE(UploadSampleLibrary());
  const std::vector<SampleBook> books = Books();
  // The card and category checks below assume the twelve rows that WriteProgramFolder writes.
  ASSERT_EQ(books.size(), 12u);
  Page page = Get("/?user=lib1");

  EXPECT_EQ(page.status, 200);
  // curl's -D file keeps each raw header line with its CRLF, so the \r\n ending pins the whole
  // header value.
  EXPECT_THAT(page.headers, HasSubstr("Content-Type: text/html; charset=utf-8\r\n"));
  EXPECT_THAT(page.headers, HasSubstr("Content-Security-Policy: default-src 'none'; style-src "
                                      "'self'; img-src 'self'; form-action 'self'"));
  EXPECT_THAT(page.headers, HasSubstr("X-Content-Type-Options: nosniff\r\n"));
  EXPECT_THAT(page.headers, HasSubstr("Referrer-Policy: same-origin\r\n"));
  // Header and footer as text, never as markup.
  EXPECT_THAT(page.body, HasSubstr(">Oak &amp; Elm &lt;Branch&gt;</a>"));
  EXPECT_THAT(page.body, HasSubstr("<p>Call 555-0100 &quot;today&quot;</p>"));
  // The header's angle brackets must appear nowhere unescaped.
  EXPECT_THAT(page.body, Not(HasSubstr("<Branch>")));
  EXPECT_THAT(page.body, HasSubstr("12 items in the catalogue."));
  // Every item in catalogue order, named by the first grid column, the others below in order.
  EXPECT_EQ(Count(page.body, "<li class=\"card"), 12);
  // at moves forward through the body, so each book's card is searched for only after the previous
  // book's card. This is what enforces catalogue order.
  std::size_t at = 0;
  for (const SampleBook& book : books) {
    const std::string card = Between(page.body.substr(at), "<li class=\"card", "</li>");
    // The card link shows the author because columns.txt lists AUTHOR first. TITLE and YEAR follow
    // as fields, next to each other in that order.
    EXPECT_THAT(card, HasSubstr("&amp;item=" + book.id + "#selected\">" + book.author + "</a>"));
    EXPECT_THAT(card, HasSubstr("<dt>Title</dt><dd>" + book.title +
                                "</dd></div>\n"
                                "<div class=\"field\"><dt>Year</dt><dd>" +
                                book.year + "</dd>"));
    // Skip past the card just matched, so a card with the same text earlier in the body is not
    // matched twice.
    at = page.body.find(card, at) + card.size();
  }
  // Each category of the table, with its number of items.
  for (const SampleBook& book : books) {
    // A category's count is the number of rows that share it. Books in the same category repeat
    // the same check.
    int in_category = 0;
    for (const SampleBook& other : books) in_category += other.category == book.category ? 1 : 0;
    EXPECT_THAT(page.body, HasSubstr(">" + book.category + "</a> <span class=\"count\">(" +
                                     std::to_string(in_category) + ")</span>"));
  }

  // The chosen item shows details.txt; its details page det_pg.txt.
  const SampleBook& book = books[4];
  // books[4] is the fifth row. Selecting it fills the selected section with the details.txt
  // fields.
  page = Get("/?user=lib1&item=" + book.id);
  const std::string selected = Between(page.body, "<section id=\"selected\"", "</section>");
  EXPECT_THAT(selected, HasSubstr("<h2 id=\"selected-heading\">" + book.author + "</h2>"));
  EXPECT_THAT(selected, HasSubstr("<dt>Title</dt><dd>" + book.title + "</dd>"));
  // Two fields, TITLE and PUBLISHER, as details.txt lists them; the author is already in the
  // heading. PUBLISHER's value is not checked, because SampleBook does not read it.
  EXPECT_EQ(Count(selected, "<dt>"), 2);
  // The details page follows det_pg.txt: TITLE, AUTHOR and ISBN, in that order.
  page = Get("/details?user=lib1&item=" + book.id);
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body,
              HasSubstr("<dt>Title</dt><dd>" + book.title +
                        "</dd></div>\n"
                        "<div class=\"field\"><dt>Author</dt><dd>" +
                        book.author + "</dd></div>\n<div class=\"field\"><dt>ISBN</dt><dd>" +
                        book.isbn + "</dd>"));
  // An item id that is not in the table gives 404.
  EXPECT_EQ(Get("/details?user=lib1&item=nothing").status, 404);
}

TEST_F(WebLibraryTest, SearchFindsTheItemsWithAllTheWords) {
  ASSERT_NO_FATAL_FAILURE(UploadSampleLibrary());
  const std::vector<SampleBook> books = Books();
  // A title word and the first author's surname: only books with both are found.
  const std::string surname = books[0].author.substr(0, books[0].author.find(','));
  // Takes the title from its fifth character up to the next space, so The River Road gives River.
  // With no later space, npos - 4 is huge and substr takes the rest of the title.
  const std::string word = books[0].title.substr(4, books[0].title.find(' ', 4) - 4);
  int expected = 0;
  for (const SampleBook& book : books) {
    const std::string text = book.title + " " + book.author;
    // A row counts when the title and author together contain both strings, matched
    // case-sensitively by find. The bool adds as 0 or 1.
    expected += text.find(word) != std::string::npos && text.find(surname) != std::string::npos;
  }
  // The + in the query stands for the space between the two words.
  Page page = Get("/?user=lib1&q=" + word + "+" + surname);
  EXPECT_THAT(page.body,
              HasSubstr(std::to_string(expected) + (expected == 1 ? " item" : " items") +
                        " found for \xE2\x80\x9C" + word + " " + surname + "\xE2\x80\x9D."));
  EXPECT_EQ(Count(page.body, "<li class=\"card"), expected);
  // The first book must be among the hits, since both words were taken from it.
  EXPECT_THAT(page.body, HasSubstr("&amp;item=" + books[0].id + "#selected"));

  // Nothing found: the query is echoed, as text.
  page = Get("/?user=lib1&q=%3Cb%3Ezebra%3C%2Fb%3E");
  // The query decodes to <b>zebra</b>. It must come back escaped both in the message and in the
  // search box's value.
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body,
              HasSubstr("No items found for \xE2\x80\x9C&lt;b&gt;zebra&lt;/b&gt;\xE2\x80\x9D."));
  EXPECT_THAT(page.body, HasSubstr("value=\"&lt;b&gt;zebra&lt;/b&gt;\""));
  EXPECT_EQ(Count(page.body, "<li class=\"card"), 0);
}

TEST_F(WebLibraryTest, PageViewsCountAsHitsAndStopTakesTheSiteOffLine) {
  ASSERT_NO_FATAL_FAILURE(UploadSampleLibrary());
  // Each StatusHits call is itself a request that counts as a hit, so later readings include their
  // own request.
  int before = StatusHits();
  EXPECT_EQ(Get("/?user=lib1").status, 200);
  EXPECT_EQ(Get("/?user=lib1&q=river").status, 200);
  EXPECT_EQ(Get("/details?user=lib1&item=1").status, 200);
  EXPECT_EQ(Get("/static/site.css").status, 200);  // not a page: no hit
  EXPECT_EQ(StatusHits(), before + 3 + 1);         // the pages and the status request itself
  // Hits not saved yet are saved as the server stops.
  host_->Stop();
  // show-account reads the account after the server has stopped. Its total is before, plus three
  // pages, plus the status call above.
  EXPECT_THAT(RunHost({"show-account", "--root", Root(), "--user", "lib1"}).output,
              HasSubstr("hits: " + std::to_string(before + 4) + " ("));

  // A new server on the same root. Serve points SHELVEX_SERVER_PORT at the new port before the
  // client runs.
  Serve();
  // The client's stop command takes the site off line; the server process keeps running.
  ProgramResult stop = Shelvex("stop");
  ASSERT_EQ(stop.exit_code, 0) << stop.errors;
  before = StatusHits();
  Page page = Get("/?user=lib1");
  // An off-line catalogue answers 503 with its own page, still sent under the restrictive policy.
  EXPECT_EQ(page.status, 503);
  EXPECT_THAT(page.body, HasSubstr("<h1>This catalogue is not on line</h1>"));
  EXPECT_THAT(page.headers, HasSubstr("Content-Security-Policy: default-src 'none'"));
  EXPECT_EQ(Get("/details?user=lib1&item=1").status, 503);
  EXPECT_EQ(StatusHits(), before + 1);  // an off-line site counts no hits
}

TEST_F(WebLibraryTest, AFailedBuildKeepsTheCatalogueAndADamagedOneGivesAnErrorPage) {
  ASSERT_NO_FATAL_FAILURE(UploadSampleLibrary());
  const std::vector<SampleBook> books = Books();
  // library.xml is cut off inside a tag. The upload is accepted, but the catalogue build that
  // follows fails.
  fs::path broken = MakeZip({{"library.xml",
                              "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET "
                              "Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"ID\""},
                             {"db_upl.ini", "[Options]\r\nheader=Broken\r\n"}});
  // The reply is ok because the files were stored. The build runs afterwards, so the test waits
  // for its log line.
  ASSERT_EQ(Post(*host_, "/dar2ar.dll/?user=lib1", broken).body, "ok");
  WaitForLog("catalogue of \"lib1\" not updated, the previous one stays: library.xml: ");
  Page page = Get("/?user=lib1");
  EXPECT_EQ(page.status, 200);
  // The old header still shows, not Broken, and the first book is still listed. The previous
  // catalogue is kept whole, together with its options.
  EXPECT_THAT(page.body, HasSubstr(">Oak &amp; Elm &lt;Branch&gt;</a>"));
  EXPECT_THAT(page.body, HasSubstr("#selected\">" + books[0].author + "</a>"));

  // A catalogue file damaged on disk: the pages say so, and the server goes on answering.
  host_->Stop();
  // Written while the server is down, so the next server finds the catalogue database unreadable.
  WriteAll(root() / "accounts" / "lib1" / "catalogue" / "current" / "catalogue.db",
           std::string(8192, 'x'));
  Serve();
  page = Get("/?user=lib1");
  // Pages answer 500, but static files do not depend on the catalogue and are still served.
  EXPECT_EQ(page.status, 500);
  EXPECT_THAT(page.body, HasSubstr("<h1>The catalogue cannot be shown</h1>"));
  EXPECT_EQ(Get("/details?user=lib1&item=1").status, 500);
  EXPECT_EQ(Get("/static/site.css").status, 200);
  EXPECT_THAT(ReadAll(log()), HasSubstr("[catalogue unreadable: "));
}

TEST_F(WebLibraryTest, LinksAndCoversFollowTheOptions) {
  Host({"add-account", "--root", Root(), "--user", "lib1"});
  // The ID column names the cover. The first row's ID, written with hyphens, is looked up without
  // them as 9780140449136.
  Host({"set-account", "--root", Root(), "--user", "lib1", "--isbn-field", "id"});
  fs::path covers = temp_ / "covers";
  fs::create_directories(covers);
  // A PNG signature followed by plain text; the test checks only that the server sends these bytes
  // back unchanged.
  const std::string png("\x89PNG\r\n\x1a\nnot really", 19);
  WriteAll(covers / "9780140449136.png", png);
  Serve({"--cover-dir", covers.string()});

  fs::path files = temp_ / "upload";
  fs::create_directories(files);
  // The first row's title holds markup and its notes an http link. The second row's notes hold a
  // javascript: link.
  WriteLibraryPacket(files, {{"978-0-14-044913-6", "<script>alert(1)</script>", "Ann", "Art",
                              "https://shop.example/b?x=1&y=2"},
                             {"B2", "Second", "Bo", "Art", "javascript:alert(1)"}});
  WriteAnsiLines(files / "columns.txt", {"TITLE", "NOTES"});
  WriteAnsiLines(files / "details.txt", {"TITLE", "NOTES"});
  WriteAnsiLines(files / "det_pg.txt", {"TITLE"});
  // Rewrites db_upl.ini with only grid_img changing. link_field=notes makes the NOTES column show
  // as links.
  auto options = [&](const std::string& grid_img) {
    WriteAnsiLines(files / "db_upl.ini", {"[Options]", "link_field=notes", "grid_img=" + grid_img,
                                          "selected_img=N", "large_img=Y"});
  };
  options("Y");
  FileList upload;
  for (const char* name :
       {"library.xml", "columns.txt", "details.txt", "det_pg.txt", "db_upl.ini"}) {
    upload.emplace_back(name, ReadAll(files / name));
  }
  // The archive is posted to the upload address the way the client posts it; the page then shows
  // cards once the build is done.
  ASSERT_EQ(Post(*host_, "/dar2ar.dll/?user=lib1", MakeZip(upload)).body, "ok");
  WaitForPage("/?user=lib1", "card-title");

  Page page = Get("/?user=lib1");
  // The markup in the title is shown escaped as the card's link text.
  EXPECT_THAT(page.body, HasSubstr("<a href=\"/?user=lib1&amp;item=978-0-14-044913-6#selected\">"
                                   "&lt;script&gt;alert(1)&lt;/script&gt;</a>"));
  EXPECT_THAT(page.body, Not(HasSubstr("<script")));
  // The http value becomes a link, with its & escaped and rel attributes added.
  EXPECT_THAT(page.body, HasSubstr("<dd><a href=\"https://shop.example/b?x=1&amp;y=2\" "
                                   "rel=\"noopener noreferrer nofollow\">"
                                   "https://shop.example/b?x=1&amp;y=2</a></dd>"));
  // A javascript: value is shown only as text and never becomes an href.
  EXPECT_THAT(page.body, HasSubstr("<dd>javascript:alert(1)</dd>"));
  EXPECT_THAT(page.body, Not(HasSubstr("href=\"javascript")));
  // The cover from the folder, by the ISBN in the column set-account named; else the placeholder.
  EXPECT_THAT(page.body, HasSubstr("src=\"/cover?user=lib1&amp;isbn=9780140449136\""));
  // Exactly one placeholder, for row B2, which has no cover file.
  EXPECT_EQ(Count(page.body, "src=\"/static/cover.svg\""), 1);
  Page cover = Get("/cover?user=lib1&isbn=9780140449136");
  EXPECT_EQ(cover.body, png);
  EXPECT_THAT(cover.headers, HasSubstr("Content-Type: image/png\r\n"));
  EXPECT_THAT(cover.headers, HasSubstr("Content-Security-Policy: default-src 'none'; "
                                       "style-src 'unsafe-inline'; sandbox\r\n"));
  // An isbn that decodes to a path with ../ parts gets the SVG placeholder and no file.
  EXPECT_THAT(Get("/cover?user=lib1&isbn=..%2F..%2Faccount.ini").headers,
              HasSubstr("Content-Type: image/svg+xml\r\n"));

  // "Display Selected Item Book Cover" N, "Display Large Book Cover" Y.
  page = Get("/?user=lib1&item=978-0-14-044913-6");
  EXPECT_THAT(Between(page.body, "<section id=\"selected\"", "</section>"), Not(HasSubstr("<img")));
  page = Get("/details?user=lib1&item=978-0-14-044913-6");
  EXPECT_THAT(page.body, HasSubstr("<img class=\"cover cover-large\" "
                                   "src=\"/cover?user=lib1&amp;isbn=9780140449136\""));

  // An options-only upload switches the grid's covers off.
  options("N");
  // opt=Y carries only db_upl.ini, now with grid_img=N, and leaves the data as it was.
  ASSERT_EQ(Post(*host_, "/dar2ar.dll/?user=lib1&opt=Y",
                 MakeZip({{"db_upl.ini", ReadAll(files / "db_upl.ini")}}))
                .body,
            "ok");
  // Wait until the rebuilt pages show no <img>; the rows must still be there afterwards.
  WaitForPage("/?user=lib1", "<img", false);
  EXPECT_THAT(Get("/?user=lib1").body, HasSubstr("&lt;script&gt;alert(1)&lt;/script&gt;</a>"));
}

TEST_F(WebLibraryTest, OtherAddressesGetPagesOfTheirOwnAndNothingRaw) {
  ASSERT_NO_FATAL_FAILURE(UploadSampleLibrary());
  struct Case {
    std::string path;
    int status;
    std::string shows;
  };
  // A 300-character user name is treated as no user. Raw file paths and the upload command's
  // address get the site's own 404. Out-of-range page and category values fall back to the full
  // list.
  const Case cases[] = {
      {"/?user=nobody", 404, "There is no library called \xE2\x80\x9Cnobody\xE2\x80\x9D"},
      {"/", 404, "<h1>No library chosen</h1>"},
      {"/?user=" + std::string(300, 'x'), 404, "<h1>No library chosen</h1>"},
      {"/accounts/lib1/files/library.xml", 404, "<h1>Page not found</h1>"},
      {"/files/library.xml", 404, "<h1>Page not found</h1>"},
      {"/dar2ar.dll/cmd?user=lib1&cmd=status", 404, "<h1>Page not found</h1>"},
      {"/?user=lib1&page=99999999999", 200, "12 items in the catalogue."},
      {"/?user=lib1&page=-3&cat=x", 200, "12 items in the catalogue."},
      {"/?user=lib1&cat=999", 200, "12 items in the catalogue."},
  };
  for (const Case& c : cases) {
    Page page = Get(c.path);
    EXPECT_EQ(page.status, c.status) << c.path;
    EXPECT_THAT(page.body, HasSubstr(c.shows)) << c.path;
    // Every answer carries nosniff, error pages included.
    EXPECT_THAT(page.headers, HasSubstr("X-Content-Type-Options: nosniff")) << c.path;
  }
  // A search text is cut at 200 bytes.
  Page page = Get("/?user=lib1&q=" + std::string(5000, 'q'));
  EXPECT_EQ(page.status, 200);
  // The echo holds exactly 200 q's, and no run of 201 appears anywhere in the page.
  EXPECT_THAT(page.body, HasSubstr("value=\"" + std::string(200, 'q') + "\""));
  EXPECT_THAT(page.body, Not(HasSubstr(std::string(201, 'q'))));
  // A POST with a body to a page gets 405, and the Allow header lists the accepted methods.
  page = Get("/?user=lib1", {"-X", "POST", "--data", "x=1"});
  EXPECT_EQ(page.status, 405);
  EXPECT_THAT(page.headers, HasSubstr("Allow: GET, HEAD\r\n"));
}

}  // namespace
}  // namespace shelvex::test_support
