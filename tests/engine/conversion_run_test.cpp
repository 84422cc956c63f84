#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tests/engine/conversion_run_fixture.h"
#include "tests/support/raw_http_server.h"

namespace shelvex::engine {
namespace {

TEST_F(ConversionRun, UploadsEveryRoleTableWithItsFieldNamesAndFetchesTheReservations) {
  Serve();
  // Left from an earlier run: cleared before the new files are written. A table without a role
  // is neither exported nor named.
  fs::create_directories(home_ / "xml");
  test_support::WriteAll(home_ / "xml" / "stale.txt", "old");
  test_support::WriteAll(home_ / "xml" / "reserve.txt", "old list");
  // orders.dbf has no role name, so it must not appear among the converted tables or in the
  // archive.
  fs::copy_file(home_ / "data" / "fines.dbf", home_ / "data" / "orders.dbf");
  // Progress goes to its own receiver, never to the status texts: each table's records, then the
  // bytes packed into the archive, then the bytes sent.
  struct Report {
    TDataModule2::ProgressStep step;
    std::string item;
    // Units depend on the step: records for an export, bytes for the archive and the upload.
    std::uint64_t done;
    std::uint64_t total;
  };
  std::vector<Report> reports;
  module_.UpdateProgressProc = [&](TDataModule2::ProgressStep step, const std::string& item,
                                   std::uint64_t done, std::uint64_t total) {
    reports.push_back({step, item, done, total});
  };

  module_.ConvertDbfToXml();

  // Order of texts: preparation, one line per role table, then archive, upload and success. The
  // log holds the same lines between the start and end markers.
  const std::vector<std::string> statuses =
      Joined(Joined({"Preparing DBF files for import."}, kConverting),
             {"All files converted.", "Creating a zip archive.", "Uploading compressed files...",
              "Upload Completed Successfully."});
  EXPECT_THAT(statuses_, testing::ElementsAreArray(statuses));
  EXPECT_EQ(module_.ErrorCount(), 0);
  EXPECT_THAT(Log(), testing::ElementsAreArray(Joined(Joined({kStart}, statuses), {kEnd})));

  // The server opened the archive with the account's password and took every file.
  const std::vector<std::string> expected = {
      "borrowers.xml", "fines.xml",   "library.xml", "loan.xml",    "reserve.xml",
      "db_upl.ini",    "cat.txt",     "columns.txt", "keyflds.txt", "borrowers.lab",
      "fines.lab",     "library.lab", "loan.lab",    "reserve.lab"};
  // The full run is the server's first request, hence 0001. Entries come as xml files, then the
  // ini and txt files, then the lab files.
  EXPECT_THAT(EntriesOf(kept() / "0001-lib1.zip"), testing::ElementsAreArray(expected));
  std::vector<std::string> sorted = expected;
  // FilesIn returns sorted names, while the expected list is in archive order, so a sorted copy is
  // compared.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_THAT(FilesIn(served()), testing::ElementsAreArray(sorted));
  // The library table's label file book.lab travels under the role name library.lab.
  EXPECT_EQ(test_support::ReadAll(served() / "library.lab"),
            test_support::ReadAll(home_ / "data" / "book.lab"));
  EXPECT_EQ(test_support::ReadAll(served() / "db_upl.ini"),
            test_support::ReadAll(home_ / "db_upl.ini"));

  // After a successful upload, the reservation line held for lib1 is saved in the data folder as
  // new_res.txt, ending in CRLF.
  EXPECT_EQ(test_support::ReadAll(home_ / "data" / "new_res.txt"), "42;7;3/14/2024\r\n");
  using Step = TDataModule2::ProgressStep;
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> last_export;
  std::vector<Report> archive;
  std::vector<Report> upload;
  for (const Report& report : reports) {
    if (report.step == Step::kExport) {
      // Every export report must come before the first archive or upload report.
      EXPECT_TRUE(archive.empty() && upload.empty()) << "an export report after the archive's";
      last_export[report.item] = {report.done, report.total};
    } else {
      EXPECT_EQ(report.item, "xml.zip");
      (report.step == Step::kArchive ? archive : upload).push_back(report);
    }
  }
  ASSERT_EQ(last_export.size(), kConverting.size());
  for (const auto& [table, progress] : last_export) {
    // Each table's last report has a nonzero total and reaches it.
    EXPECT_GT(progress.second, 0u) << table;
    EXPECT_EQ(progress.first, progress.second) << table;
  }
  // The archive step counts the bytes of the files it packs, which the server unpacked.
  std::uint64_t packed = 0;
  // The unpacked files are the packed inputs, so the sum of their sizes is the byte total the
  // archive step counts.
  for (const auto& entry : fs::directory_iterator(served())) packed += entry.file_size();
  ASSERT_GE(archive.size(), 2u);
  EXPECT_EQ(archive.front().done, 0u);
  EXPECT_EQ(archive.back().done, packed);
  EXPECT_EQ(archive.back().total, packed);
  ASSERT_FALSE(upload.empty());
  EXPECT_EQ(upload.back().done, upload.back().total);
  // The upload step counts more bytes than the zip file itself holds.
  EXPECT_GT(upload.back().total, fs::file_size(home_ / "xml" / "xml.zip"));
}

TEST_F(ConversionRun, WithoutTheRequiredRolesTheRunEndsAtOnce) {
  Serve();
  // Without bookz.dbf the role search fails before any table is converted or anything is sent.
  fs::remove(home_ / "data" / "bookz.dbf");

  module_.ConvertDbfToXml();

  EXPECT_THAT(statuses_, testing::ElementsAre("Preparing DBF files for import.",
                                              "ERROR! Database files not found."));
  // Counted, so that a host can tell the run failed; no end marker follows.
  EXPECT_EQ(module_.ErrorCount(), 1);
  // The log also says where the tables were looked for.
  EXPECT_THAT(Log(),
              testing::ElementsAre(kStart, "Preparing DBF files for import.",
                                   "ERROR! Database files not found.",
                                   "Cause: " + home_.Dir() +
                                       "data/: no library table and no loans table (a name ending "
                                       "in z.dbf) and no borrowers table found there"));
  // LastFailure keeps the same cause text without the "Cause: " prefix.
  EXPECT_EQ(module_.LastFailure(), home_.Dir() +
                                       "data/: no library table and no loans table (a name ending "
                                       "in z.dbf) and no borrowers table found there");
  EXPECT_THAT(FilesIn(kept()), testing::IsEmpty());

  // A data folder that does not exist gives its own cause, with the path as given, trailing slash
  // included.
  module_.DataFolder = home_.Dir() + "nowhere/";
  module_.ConvertDbfToXml();
  EXPECT_EQ(Log().back(), "Cause: " + home_.Dir() + "nowhere/: the folder does not exist");
}

TEST_F(ConversionRun, TablesThatFailToExportAreCountedAndNothingIsUploaded) {
  Serve();
  // A file that is not a table, and an empty table whose label file is gone, each fail their
  // export.
  test_support::WriteAll(home_ / "data" / "bookr.dbf", "not a table");
  test_support::WriteAll(home_ / "data" / "fines.dbf", "");
  fs::remove(home_ / "data" / "fines.lab");

  module_.ConvertDbfToXml();

  EXPECT_THAT(statuses_, testing::ElementsAreArray(
                             Joined(Joined({"Preparing DBF files for import."}, kConverting),
                                    {"2 errors converting dbf files! Upload Failed!"})));
  EXPECT_EQ(module_.ErrorCount(), 2);
  const std::vector<std::string> log = Log();
  // Start, preparation, five converting lines with an exception line right after each failing
  // table's line, the failure status and the end marker: 11 lines.
  ASSERT_EQ(log.size(), 11u);
  EXPECT_THAT(log[4], testing::StartsWith("Exception Error: "));
  EXPECT_THAT(log[4], ::testing::HasSubstr("bookr.dbf"));
  EXPECT_THAT(log[7], testing::StartsWith("Exception Error: "));
  EXPECT_EQ(log.back(), kEnd);
  EXPECT_THAT(FilesIn(kept()), testing::IsEmpty());
  // The other tables were still exported.
  EXPECT_TRUE(fs::exists(home_ / "xml" / "borrowers.xml"));
}

TEST_F(ConversionRun, AFailedUploadGivesTheServersAnswerAndFetchesNoReservations) {
  struct Case {
    std::vector<std::string> server;  // empty: no server at all
    const char* status;
  };
  const Case cases[] = {
      {{"--reply", "ERROR: quota exceeded"}, "Upload Failed! ERROR: quota exceeded"},
      {{"--status-code", "503"}, "Upload Failed! "},
      {{}, "Upload Failed! "},
  };
  for (const Case& c : cases) {
    statuses_.clear();
    if (c.server.empty()) {
      // Stopping the server and using a port nobody listens on makes the connection itself fail.
      host_.reset();
      UsePort(shelvex::test_support::UnusedLoopbackPort());
    } else {
      Serve(c.server);
    }
    module_.ConvertDbfToXml();
    EXPECT_EQ(statuses_.back(), c.status);
    // The count starts over with every run, so each case shows exactly one error, and the end
    // marker is still logged.
    EXPECT_EQ(module_.ErrorCount(), 1);
    EXPECT_EQ(Log().back(), kEnd);
    // Reservations are fetched only after a successful upload.
    EXPECT_FALSE(fs::exists(home_ / "data" / "new_res.txt"));
  }
}

TEST_F(ConversionRun, TheOptionsOnlyUploadSendsTheSettingsAndNoDataPacket) {
  Serve();
  // A full run first, so the xml folder and the server's data files exist.
  module_.ConvertDbfToXml();
  ASSERT_EQ(module_.ErrorCount(), 0);
  // The changed field list is what the options upload must carry to the server.
  test_support::WriteAll(home_ / "columns.txt", "TITLE\r\nYEAR\r\n");
  statuses_.clear();

  module_.UploadOptionsOnly();

  EXPECT_THAT(statuses_,
              testing::ElementsAre("Creating a zip archive.", "Uploading compressed files...",
                                   "Options Upload Completed Successfully."));
  EXPECT_EQ(module_.ErrorCount(), 0);
  const std::vector<std::string> log = Log();
  // The start marker of an options-only run carries the suffix " / Options Only".
  EXPECT_THAT(log, testing::Contains(std::string(kStart) + " / Options Only"));
  EXPECT_EQ(log.back(), kEnd);
  // Marked "&opt=Y": the server kept it as an options-only upload and its data files stayed.
  EXPECT_THAT(
      EntriesOf(kept() / "0002-lib1-opt.zip"),
      testing::ElementsAre("db_upl.ini", "cat.txt", "columns.txt", "keyflds.txt", "reserve.txt",
                           "borrowers.lab", "fines.lab", "library.lab", "loan.lab", "reserve.lab"));
  // The server replaced columns.txt, and library.xml from the full run is still there.
  EXPECT_EQ(test_support::ReadAll(served() / "columns.txt"), "TITLE\r\nYEAR\r\n");
  EXPECT_TRUE(fs::exists(served() / "library.xml"));
}

TEST_F(ConversionRun, TheOptionsOnlyUploadReportsItsFailures) {
  // Before any full run there is no xml folder, so there is nothing to send.
  Serve({"--reply", "ERROR: read only"});
  module_.UploadOptionsOnly();
  EXPECT_THAT(statuses_, testing::ElementsAre("Creating a zip archive.",
                                              "ERROR! Could not create a zip file."));
  EXPECT_EQ(module_.ErrorCount(), 1);
  EXPECT_EQ(Log().back(), kEnd);
  // The failed options upload does not create the xml folder.
  EXPECT_FALSE(fs::exists(home_ / "xml"));

  fs::create_directories(home_ / "xml");
  statuses_.clear();
  // With an xml folder present, the archive is built and sent, and the server's reply follows the
  // failure text.
  module_.UploadOptionsOnly();
  EXPECT_THAT(statuses_,
              testing::ElementsAre("Creating a zip archive.", "Uploading compressed files...",
                                   "Opptions Upload Failed! ERROR: read only"));
  EXPECT_EQ(module_.ErrorCount(), 1);
}

TEST_F(ConversionRun, ALogThatCannotBeWrittenEndsTheRunWithTheError) {
  Serve();
  fs::create_directories(home_ / "2024.txt");  // a folder where the log file should be
  // The IoError from the very first log line escapes the run, before any status text reaches the
  // receiver and before any upload.
  EXPECT_THROW(module_.ConvertDbfToXml(), IoError);
  EXPECT_THAT(statuses_, testing::IsEmpty());
  EXPECT_THAT(FilesIn(kept()), testing::IsEmpty());
}

}  // namespace
}  // namespace shelvex::engine
