#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/host_fixture.h"
#include "tests/support/catalogue_upload.h"
#include "tests/support/sample_library.h"

namespace shelvex::test_support {

// The web library test's fixture: a store, a program folder with the sample library, a server
// and the client, and the pages as a browser gets them.

// One book of the sample library as dbfread reads book.dbf.
struct SampleBook {
  std::string id, title, author, category, year, isbn;
};

struct Page {
  int status = 0;
  std::string headers;
  std::string body;
};

// The first part of `text` from `begin` to the end of `end`, or "" when there is none.
inline std::string Between(const std::string& text, const std::string& begin,
                           const std::string& end) {
  std::size_t start = text.find(begin);
  if (start == std::string::npos) return {};
  std::size_t stop = text.find(end, start);
  return stop == std::string::npos ? std::string() : text.substr(start, stop + end.size() - start);
}

inline int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class WebLibraryTest : public HostFixture {
 protected:
  ~WebLibraryTest() override { ::unsetenv("SHELVEX_SERVER_PORT"); }

  std::filesystem::path home() const { return temp_ / "home"; }
  std::filesystem::path log() const { return temp_ / "requests.log"; }

  // The sample library in a program folder whose options and field lists are the librarian's.
  void WriteProgramFolder() {
    WriteSampleLibrary(home() / "data");
    WriteAnsiLines(home() / "db_upl.ini",
                   {"[Options]", "ipadd=127.0.0.1", "user=lib1", "header=Oak & Elm <Branch>",
                    "footer=Call 555-0100 \"today\"", "acceptreservations=N"});
    WriteAnsiLines(home() / "columns.txt", {"AUTHOR", "TITLE", "YEAR"});
    WriteAnsiLines(home() / "details.txt", {"TITLE", "PUBLISHER"});
    WriteAnsiLines(home() / "det_pg.txt", {"TITLE", "AUTHOR", "ISBN"});
    WriteAnsiLines(home() / "keyflds.txt", {"TITLE", "AUTHOR"});
  }

  void Serve(std::vector<std::string> extra = {}) {
    host_.reset();
    extra.insert(extra.begin(), {"--root", Root(), "--log", log().string()});
    host_.emplace(extra);
    ::setenv("SHELVEX_SERVER_PORT", std::to_string(host_->port()).c_str(), 1);
  }

  ProgramResult Shelvex(const std::string& command) {
    return RunProgram({SHELVEX_CLI_PROGRAM, command, "--home", home().string() + "/"});
  }

  // An account, the sample library uploaded by the client, and its catalogue built.
  void UploadSampleLibrary() {
    Host({"add-account", "--root", Root(), "--user", "lib1"});
    WriteProgramFolder();
    Serve();
    ProgramResult upload = Shelvex("upload");
    ASSERT_EQ(upload.exit_code, 0) << upload.output << upload.errors;
    WaitForPage("/?user=lib1", "card-title");
  }

  Page Get(const std::string& path_and_query, std::vector<std::string> curl_options = {}) {
    std::filesystem::path body = Scratch();
    std::filesystem::path headers = Scratch();
    std::vector<std::string> argv{"curl",        "-sS", "--noproxy",      "*",  "-o",
                                  body.string(), "-D",  headers.string(), "-w", "%{http_code}"};
    argv.insert(argv.end(), curl_options.begin(), curl_options.end());
    argv.push_back(host_->SiteUrl(path_and_query));
    ProgramResult result = RunProgram(argv);
    Page page;
    page.status = std::atoi(result.output.c_str());
    if (std::filesystem::exists(body)) page.body = ReadAll(body);
    if (std::filesystem::exists(headers)) page.headers = ReadAll(headers);
    return page;
  }

  // The catalogue is built after the upload's answer, off the request: wait until the page shows
  // `marker` (or, with `present` false, no longer shows it).
  void WaitForPage(const std::string& path, const std::string& marker, bool present = true) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if ((Get(path).body.find(marker) != std::string::npos) == present) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    FAIL() << path << (present ? " did not show " : " still shows ") << marker << "; the log:\n"
           << ReadAll(log());
  }

  void WaitForLog(const std::string& marker) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ReadAll(log()).find(marker) != std::string::npos) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    FAIL() << "the log never said " << marker << ":\n" << ReadAll(log());
  }

  // book.dbf as python3-dbfread reads it.
  std::vector<SampleBook> Books() {
    ProgramResult dump = RunProgram({"/usr/bin/python3", "-c",
                                     "import sys\nfrom dbfread import DBF\n"
                                     "for r in DBF(sys.argv[1], encoding='cp1252'):\n"
                                     "  print('\\t'.join(str(r[f]) for f in "
                                     "('ID','TITLE','AUTHOR','CATEGORY','YEAR','ISBN')))\n",
                                     (home() / "data" / "book.dbf").string()});
    EXPECT_EQ(dump.exit_code, 0) << dump.errors;
    std::vector<SampleBook> books;
    for (std::size_t start = 0; start < dump.output.size();) {
      std::size_t end = dump.output.find('\n', start);
      std::vector<std::string> fields;
      std::string line = dump.output.substr(start, end - start);
      for (std::size_t at = 0;;) {
        std::size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
      }
      books.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
      start = end + 1;
    }
    return books;
  }

  // The hits field of the status reply, as the client prints it.
  int StatusHits() {
    ProgramResult status = Shelvex("status");
    EXPECT_EQ(status.exit_code, 0) << status.errors;
    std::size_t at = status.output.find("Field1=");
    return at == std::string::npos ? -1 : std::atoi(status.output.c_str() + at + 7);
  }

  std::optional<HostProcess> host_;
};

}  // namespace shelvex::test_support
