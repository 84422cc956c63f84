#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/data_module.h"
#include "engine/internal/run_lock.h"
#include "platform/date_time.h"
#include "platform/error.h"
#include "tests/support/data_module_access.h"
#include "tests/support/host_process.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/sample_library.h"
#include "tests/support/temp_folder.h"

namespace shelvex::engine {
namespace {

namespace fs = std::filesystem;
using shelvex::testing::HostProcess;
using shelvex::testing::ProgramResult;
using shelvex::testing::ReadAll;
using shelvex::testing::RunHost;
using shelvex::testing::RunProgram;
using shelvex::testing::TempFolder;
using shelvex::testing::WriteAll;
using shelvex::testing::WriteSampleLibrary;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr char kStart[] = "====== Start: 3/14/2024 2:05:09 PM";
constexpr char kEnd[] = "====== End: 3/14/2024 2:05:09 PM";

std::vector<std::string> Lines(const std::string& text) {
  return shelvex::testing::CrLfLines(text);
}

// A program folder with the sample library, its options and field lists, and a stand-in server
// holding the account lib1 (data password "data-pw"). The borrowers table is patron.dbf, whose name
// gives it no other role.
class ConversionRun : public ::testing::Test {
 protected:
  ConversionRun() {
    WriteSampleLibrary(home_ / "data");
    Host({"add-account", "--user", "lib1", "--password", "data-pw"});
    Host({"add-reservation", "--user", "lib1", "--line", "42;7;3/14/2024"});
    module_.Init(home_.Dir());
    module_.IPAdd = "127.0.0.1";
    module_.User = "lib1";
    module_.SaveOptions(false);
    WriteAll(home_ / "columns.txt", "TITLE\r\nAUTHOR\r\n");
    WriteAll(home_ / "keyflds.txt", "TITLE\r\n");
    module_.Pass = "data-pw";
    module_.IsLoggingOn = true;
    module_.SetClock(
        [] { return platform::EncodeDate(2024, 3, 14) + platform::EncodeTime(14, 5, 9, 0); });
    module_.UpdateStatusProc = [this](const std::string& text) { statuses_.push_back(text); };
  }
  ~ConversionRun() override { ::unsetenv("SHELVEX_SERVER_PORT"); }

  void Host(std::vector<std::string> args) {
    args.insert(args.begin() + 1, {"--root", root_.path().string()});
    const ProgramResult result = RunHost(args);
    ASSERT_EQ(result.exit_code, 0) << result.errors;
  }
  void Serve(std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(),
                 {"--root", root_.path().string(), "--keep-requests", kept().string()});
    host_.emplace(extra);
    UsePort(host_->port());
  }
  void UsePort(int port) { ::setenv("SHELVEX_SERVER_PORT", std::to_string(port).c_str(), 1); }

  fs::path kept() const { return root_ / "kept"; }
  fs::path served() const { return root_ / "accounts" / "lib1" / "files"; }
  std::vector<std::string> Log() const { return Lines(ReadAll(home_ / "2024.txt")); }
  std::vector<std::string> FilesIn(const fs::path& folder) const {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The entry names of an archive the server received, read with the data password.
  std::vector<std::string> EntriesOf(const fs::path& archive) const {
    const ProgramResult result =
        RunProgram({"python3", "-c",
                    "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                    "for i in z.infolist():\n    z.read(i, pwd=b'data-pw')\n    print(i.filename)",
                    archive.string()});
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t end; (end = result.output.find('\n', start)) != std::string::npos;
         start = end + 1) {
      names.push_back(result.output.substr(start, end - start));
    }
    return names;
  }

  TempFolder root_;
  TempFolder home_;
  TDataModule2 module_;
  std::vector<std::string> statuses_;
  std::optional<HostProcess> host_;
};

const std::vector<std::string> kConverting = {
    "Converting file to XML: book.dbf", "Converting file to XML: bookr.dbf",
    "Converting file to XML: bookz.dbf", "Converting file to XML: fines.dbf",
    "Converting file to XML: patron.dbf"};

std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST_F(ConversionRun, UploadsEveryRoleTableWithItsFieldNamesAndFetchesTheReservations) {
  Serve();
  // Left from an earlier run: cleared before the new files are written. A table without a role
  // is neither exported nor named.
  fs::create_directories(home_ / "xml");
  WriteAll(home_ / "xml" / "stale.txt", "old");
  WriteAll(home_ / "xml" / "reserve.txt", "old list");
  fs::copy_file(home_ / "data" / "fines.dbf", home_ / "data" / "orders.dbf");
  // Progress goes to its own receiver, never to the status texts: each table's records, then the
  // bytes packed into the archive, then the bytes sent.
  struct Report {
    TDataModule2::TProgressStep step;
    std::string item;
    std::uint64_t done;
    std::uint64_t total;
  };
  std::vector<Report> reports;
  module_.UpdateProgressProc = [&](TDataModule2::TProgressStep step, const std::string& item,
                                   std::uint64_t done, std::uint64_t total) {
    reports.push_back({step, item, done, total});
  };

  module_.ConvertDbfToXml();

  const std::vector<std::string> statuses =
      Joined(Joined({"Preparing DBF files for import."}, kConverting),
             {"All files converted.", "Creating a zip archive.", "Uploading compressed files...",
              "Upload Completed Successfully."});
  EXPECT_THAT(statuses_, ElementsAreArray(statuses));
  EXPECT_EQ(module_.ErrorCount(), 0);
  EXPECT_THAT(Log(), ElementsAreArray(Joined(Joined({kStart}, statuses), {kEnd})));

  // The server opened the archive with the account's password and took every file.
  const std::vector<std::string> expected = {
      "borrowers.xml", "fines.xml",   "library.xml", "loan.xml",    "reserve.xml",
      "db_upl.ini",    "cat.txt",     "columns.txt", "keyflds.txt", "borrowers.lab",
      "fines.lab",     "library.lab", "loan.lab",    "reserve.lab"};
  EXPECT_THAT(EntriesOf(kept() / "0001-lib1.zip"), ElementsAreArray(expected));
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_THAT(FilesIn(served()), ElementsAreArray(sorted));
  EXPECT_EQ(ReadAll(served() / "library.lab"), ReadAll(home_ / "data" / "book.lab"));
  EXPECT_EQ(ReadAll(served() / "db_upl.ini"), ReadAll(home_ / "db_upl.ini"));

  EXPECT_EQ(ReadAll(home_ / "data" / "new_res.txt"), "42;7;3/14/2024\r\n");
  using Step = TDataModule2::TProgressStep;
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> last_export;
  std::vector<Report> archive;
  std::vector<Report> upload;
  for (const Report& report : reports) {
    if (report.step == Step::kExport) {
      EXPECT_TRUE(archive.empty() && upload.empty()) << "an export report after the archive's";
      last_export[report.item] = {report.done, report.total};
    } else {
      EXPECT_EQ(report.item, "xml.zip");
      (report.step == Step::kArchive ? archive : upload).push_back(report);
    }
  }
  ASSERT_EQ(last_export.size(), kConverting.size());
  for (const auto& [table, progress] : last_export) {
    EXPECT_GT(progress.second, 0u) << table;
    EXPECT_EQ(progress.first, progress.second) << table;
  }
  // The archive step counts the bytes of the files it packs, which the server unpacked.
  std::uint64_t packed = 0;
  for (const auto& entry : fs::directory_iterator(served())) packed += entry.file_size();
  ASSERT_GE(archive.size(), 2u);
  EXPECT_EQ(archive.front().done, 0u);
  EXPECT_EQ(archive.back().done, packed);
  EXPECT_EQ(archive.back().total, packed);
  ASSERT_FALSE(upload.empty());
  EXPECT_EQ(upload.back().done, upload.back().total);
  EXPECT_GT(upload.back().total, fs::file_size(home_ / "xml" / "xml.zip"));
}

TEST_F(ConversionRun, WithoutTheRequiredRolesTheRunEndsAtOnce) {
  Serve();
  fs::remove(home_ / "data" / "bookz.dbf");

  module_.ConvertDbfToXml();

  EXPECT_THAT(statuses_,
              ElementsAre("Preparing DBF files for import.", "ERROR! Database files not found."));
  // Counted, so that a host can tell the run failed; no end marker follows.
  EXPECT_EQ(module_.ErrorCount(), 1);
  // The log also says where the tables were looked for.
  EXPECT_THAT(Log(), ElementsAre(kStart, "Preparing DBF files for import.",
                                 "ERROR! Database files not found.",
                                 "Cause: " + home_.Dir() +
                                     "data/: no library table and no loans table (a name ending "
                                     "in z.dbf) and no borrowers table found there"));
  EXPECT_EQ(module_.LastFailure(), home_.Dir() +
                                       "data/: no library table and no loans table (a name ending "
                                       "in z.dbf) and no borrowers table found there");
  EXPECT_THAT(FilesIn(kept()), IsEmpty());

  module_.DataFolder = home_.Dir() + "nowhere/";
  module_.ConvertDbfToXml();
  EXPECT_EQ(Log().back(), "Cause: " + home_.Dir() + "nowhere/: the folder does not exist");
}

TEST_F(ConversionRun, TablesThatFailToExportAreCountedAndNothingIsUploaded) {
  Serve();
  WriteAll(home_ / "data" / "bookr.dbf", "not a table");
  WriteAll(home_ / "data" / "fines.dbf", "");
  fs::remove(home_ / "data" / "fines.lab");

  module_.ConvertDbfToXml();

  EXPECT_THAT(statuses_,
              ElementsAreArray(Joined(Joined({"Preparing DBF files for import."}, kConverting),
                                      {"2 errors converting dbf files! Upload Failed!"})));
  EXPECT_EQ(module_.ErrorCount(), 2);
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 11u);
  EXPECT_THAT(log[4], StartsWith("Exception Error: "));
  EXPECT_THAT(log[4], ::testing::HasSubstr("bookr.dbf"));
  EXPECT_THAT(log[7], StartsWith("Exception Error: "));
  EXPECT_EQ(log.back(), kEnd);
  EXPECT_THAT(FilesIn(kept()), IsEmpty());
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
      host_.reset();
      UsePort(testing::UnusedLoopbackPort());
    } else {
      Serve(c.server);
    }
    module_.ConvertDbfToXml();
    EXPECT_EQ(statuses_.back(), c.status);
    EXPECT_EQ(module_.ErrorCount(), 1);
    EXPECT_EQ(Log().back(), kEnd);
    EXPECT_FALSE(fs::exists(home_ / "data" / "new_res.txt"));
  }
}

TEST_F(ConversionRun, TheOptionsOnlyUploadSendsTheSettingsAndNoDataPacket) {
  Serve();
  module_.ConvertDbfToXml();
  ASSERT_EQ(module_.ErrorCount(), 0);
  WriteAll(home_ / "columns.txt", "TITLE\r\nYEAR\r\n");
  statuses_.clear();

  module_.UploadOptionsOnly();

  EXPECT_THAT(statuses_, ElementsAre("Creating a zip archive.", "Uploading compressed files...",
                                     "Options Upload Completed Successfully."));
  EXPECT_EQ(module_.ErrorCount(), 0);
  const std::vector<std::string> log = Log();
  EXPECT_THAT(log, Contains(std::string(kStart) + " / Options Only"));
  EXPECT_EQ(log.back(), kEnd);
  // Marked "&opt=Y": the server kept it as an options-only upload and its data files stayed.
  EXPECT_THAT(EntriesOf(kept() / "0002-lib1-opt.zip"),
              ElementsAre("db_upl.ini", "cat.txt", "columns.txt", "keyflds.txt", "reserve.txt",
                          "borrowers.lab", "fines.lab", "library.lab", "loan.lab", "reserve.lab"));
  EXPECT_EQ(ReadAll(served() / "columns.txt"), "TITLE\r\nYEAR\r\n");
  EXPECT_TRUE(fs::exists(served() / "library.xml"));
}

TEST_F(ConversionRun, TheOptionsOnlyUploadReportsItsFailures) {
  // Before any full run there is no xml folder, so there is nothing to send.
  Serve({"--reply", "ERROR: read only"});
  module_.UploadOptionsOnly();
  EXPECT_THAT(statuses_,
              ElementsAre("Creating a zip archive.", "ERROR! Could not create a zip file."));
  EXPECT_EQ(module_.ErrorCount(), 1);
  EXPECT_EQ(Log().back(), kEnd);
  EXPECT_FALSE(fs::exists(home_ / "xml"));

  fs::create_directories(home_ / "xml");
  statuses_.clear();
  module_.UploadOptionsOnly();
  EXPECT_THAT(statuses_, ElementsAre("Creating a zip archive.", "Uploading compressed files...",
                                     "Opptions Upload Failed! ERROR: read only"));
  EXPECT_EQ(module_.ErrorCount(), 1);
}

TEST_F(ConversionRun, ALogThatCannotBeWrittenEndsTheRunWithTheError) {
  Serve();
  fs::create_directories(home_ / "2024.txt");  // a folder where the log file should be
  EXPECT_THROW(module_.ConvertDbfToXml(), IoError);
  EXPECT_THAT(statuses_, IsEmpty());
  EXPECT_THAT(FilesIn(kept()), IsEmpty());
}

// A stop while a table is exported ends the run there: no later table, no archive, no upload; and
// a run asked to stop before it starts does nothing at all.
TEST_F(ConversionRun, AStopEndsTheRunAtTheTableInHand) {
  Serve();
  module_.UpdateProgressProc = [this](TDataModule2::TProgressStep, const std::string&,
                                      std::uint64_t, std::uint64_t) { module_.RequestStop(); };
  module_.ConvertDbfToXml();
  EXPECT_EQ(module_.ErrorCount(), 1);
  EXPECT_EQ(module_.LastFailure(), "stopped on request");
  EXPECT_THAT(statuses_, ElementsAre("Preparing DBF files for import.", kConverting[0],
                                     "1 errors converting dbf files! Upload Failed!"));
  EXPECT_THAT(Log(), Contains("Exception Error: stopped on request"));
  // The small table in hand was done when its one progress report came; the next never began.
  EXPECT_TRUE(fs::exists(home_ / "xml" / "library.xml"));
  EXPECT_FALSE(fs::exists(home_ / "xml" / "reserve.xml"));
  EXPECT_THAT(FilesIn(kept()), IsEmpty());

  statuses_.clear();
  const std::size_t logged = Log().size();
  module_.ConvertDbfToXml();
  module_.UploadOptionsOnly();
  EXPECT_EQ(module_.ErrorCount(), 1);
  EXPECT_THAT(statuses_, IsEmpty());
  EXPECT_EQ(Log().size(), logged);
  EXPECT_THAT(FilesIn(kept()), IsEmpty());
}

// A catalogue cut short (the cataloguing program was interrupted, the disk filled up) must not
// replace the whole catalogue on the web site with its first records.
TEST_F(ConversionRun, ACatalogueCutShortIsNotPublished) {
  Serve();
  module_.ConvertDbfToXml();
  ASSERT_EQ(module_.ErrorCount(), 0) << module_.LastFailure();
  const std::string published = ReadAll(served() / "library.xml");
  // The sample's twelve books, cut after the third: bytes 8-9 give the header's length, 10-11
  // the record's.
  std::string book = ReadAll(home_ / "data" / "book.dbf");
  const auto byte = [&book](int at) { return static_cast<unsigned char>(book[at]); };
  book.resize(byte(8) + 256u * byte(9) + 3u * (byte(10) + 256u * byte(11)));
  WriteAll(home_ / "data" / "book.dbf", book);

  module_.ConvertDbfToXml();

  EXPECT_EQ(module_.ErrorCount(), 1);
  EXPECT_THAT(Log(), Contains("Exception Error: book.dbf: the header promises 12 records but the "
                              "file holds only 3"));
  EXPECT_EQ(statuses_.back(), "1 errors converting dbf files! Upload Failed!");
  EXPECT_EQ(ReadAll(served() / "library.xml"), published);
}

// Another run (of another process, or another engine) holds the program folder's lock: a run gives
// up at once and touches nothing, unless it is told to wait, as the service's runs are.
TEST_F(ConversionRun, ARunThatFindsAnotherGoingGivesUpOrWaitsForIt) {
  Serve();
  const std::atomic<bool> never{false};
  internal::RunLock other;
  ASSERT_TRUE(other.Acquire(home_ / "upload.lock", false, never));
  const std::string busy = "ERROR! Another upload is running in this program folder.";

  module_.ConvertDbfToXml();
  EXPECT_EQ(module_.ErrorCount(), 1);
  module_.UploadOptionsOnly();
  EXPECT_EQ(module_.ErrorCount(), 1);
  EXPECT_EQ(module_.LastFailure(), "another upload is running in this program folder");
  module_.DownloadReservations();
  EXPECT_THAT(statuses_, ElementsAre(busy, busy));
  EXPECT_THAT(Log(), ElementsAre(busy, busy));
  EXPECT_FALSE(fs::exists(home_ / "xml"));
  EXPECT_FALSE(fs::exists(home_ / "data" / "new_res.txt")) << "the reservation stays on the server";
  EXPECT_THAT(FilesIn(kept()), IsEmpty());

  module_.WaitForOtherRuns = true;
  std::thread waiting([this] { module_.ConvertDbfToXml(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(Log().size(), 2u) << "the waiting run has not started";
  other.Release();
  waiting.join();
  EXPECT_EQ(module_.ErrorCount(), 0);
  EXPECT_EQ(Log()[2], kStart);
  EXPECT_EQ(statuses_.back(), "Upload Completed Successfully.");
  EXPECT_EQ(ReadAll(home_ / "data" / "new_res.txt"), "42;7;3/14/2024\r\n");
}

}  // namespace
}  // namespace shelvex::engine
