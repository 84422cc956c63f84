/*
 * Tests TDataModule2::DownloadReservations against a host process or a raw HTTP server on the
 * loopback address. The fixture initialises a module on a temporary program folder, runs host
 * subcommands to create accounts and queue reservation lines under a separate server root, then
 * starts the host and points the module at it through SHELVEX_SERVER_PORT. A download stores the
 * reply as xml/reserve.zip, extracts reserve.txt and appends new lines to data/new_res.txt,
 * skipping lines already present in any case; lines that cannot be merged wait in reserve_kept.txt
 * in the program folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/data_module.h"
#include "platform/date_time.h"
#include "tests/support/access_rights.h"
#include "tests/support/data_module_access.h"
#include "tests/support/host_process.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"

namespace shelvex::engine {
namespace {

namespace fs = std::filesystem;

class Reservations : public ::testing::Test {
 protected:
  Reservations() {
    // Init comes first, so the address and user set next override whatever it read or defaulted.
    module_.Init(home_.Dir());
    module_.IPAdd = "127.0.0.1";
    module_.User = "lib1";
  }
  // The port travels in a process-wide environment variable, so it is removed after each test to
  // keep it from reaching the next one.
  ~Reservations() override { ::unsetenv("SHELVEX_SERVER_PORT"); }

  void Host(std::vector<std::string> args) {
    // --root goes right after the subcommand, the first argument, so each host command works on
    // this test's server root.
    args.insert(args.begin() + 1, {"--root", root_.path().string()});
    const test_support::ProgramResult result = test_support::RunHost(args);
    ASSERT_EQ(result.exit_code, 0) << result.errors;
  }
  void AddAccount(const std::string& user = "lib1", const std::string& password = {}) {
    if (password.empty()) {
      Host({"add-account", "--user", user});
    } else {
      Host({"add-account", "--user", user, "--password", password});
    }
  }
  void AddReservations(const std::vector<std::string>& lines, const std::string& user = "lib1") {
    std::vector<std::string> args{"add-reservation", "--user", user};
    for (const std::string& line : lines) args.insert(args.end(), {"--line", line});
    Host(args);
  }
  void Serve(std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), {"--root", root_.path().string()});
    // The host process stays alive in the optional for the rest of the test; its port is known
    // only once it has started.
    host_.emplace(extra);
    UsePort(host_->port());
  }
  // The last argument 1 overwrites any port set earlier in the same test.
  void UsePort(int port) { ::setenv("SHELVEX_SERVER_PORT", std::to_string(port).c_str(), 1); }

  fs::path data() const { return home_ / "data"; }
  fs::path LogFile() const {
    // The log file is named after the year of the module's own clock, so the test finds it
    // whatever that clock reads.
    return home_ / (std::to_string(platform::DecodeDateTime(module_.Now()).year) + ".txt");
  }
  fs::path reservations() const { return data() / "new_res.txt"; }
  void WriteReservations(const std::string& bytes) {
    fs::create_directories(data());
    test_support::WriteAll(reservations(), bytes);
  }
  std::vector<std::string> FilesIn(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename());
    // Sorted so expectations do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
  }

  test_support::TempFolder root_;
  test_support::TempFolder home_;
  TDataModule2 module_;
  std::optional<test_support::HostProcess> host_;
};

TEST_F(Reservations, AppendsEachNewLineOnceAfterTheOldOnesIgnoringCase) {
  // One account without a data password and one whose archive is encrypted with it.
  AddAccount("open");
  AddAccount("closed", "data-pw");
  for (const std::string user : {"open", "closed"}) {
    // The server keeps the 8-bit text; "CAFÉ" and "café" differ only in case.
    AddReservations({"B", "C", "c", "CAF\xc3\x89", "B"}, user);
  }
  Serve();
  for (const std::string user : {"open", "closed"}) {
    SCOPED_TRACE(user);
    module_.User = user;
    // The closed account's archive is encrypted with the data password, so Pass must match it for
    // the lines to be read.
    module_.Pass = user == "closed" ? "data-pw" : "";
    // Duplicates in the batch (B twice, C and c) and lines already in the file are dropped, and
    // CAFÉ matches the file's single-byte Café, so only C is appended.
    WriteReservations("A\r\nB\r\nCaf\xe9\r\n");
    // Preset to a nonzero count to show that a successful download leaves the error count as it
    // was.
    TDataModule2TestAccess::ErrorCnt(module_) = 7;

    module_.DownloadReservations();

    EXPECT_EQ(test_support::ReadAll(reservations()), "A\r\nB\r\nCaf\xe9\r\nC\r\n");
    EXPECT_EQ(module_.ErrorCount(), 7);
  }
}

TEST_F(Reservations, TheFirstDownloadCreatesTheFileAndTheNextOneReplacesTheArchive) {
  AddAccount();
  AddReservations({"one", "two"});
  Serve();

  // Neither the xml folder nor the data folder exists yet.
  module_.DownloadReservations();
  // The download created the missing data and xml folders along with new_res.txt.
  ASSERT_TRUE(fs::exists(reservations()));
  EXPECT_EQ(test_support::ReadAll(reservations()), "one\r\ntwo\r\n");
  const std::string first_archive = test_support::ReadAll(home_ / "xml" / "reserve.zip");

  // The server has handed those out; the next archive holds an empty list.
  module_.DownloadReservations();
  // The empty list adds nothing, yet the new archive replaced the old one and its extracted
  // reserve.txt is empty.
  EXPECT_EQ(test_support::ReadAll(reservations()), "one\r\ntwo\r\n");
  EXPECT_NE(test_support::ReadAll(home_ / "xml" / "reserve.zip"), first_archive);
  EXPECT_EQ(test_support::ReadAll(home_ / "xml" / "reserve.txt"), "");
}

TEST_F(Reservations, AReplyThatIsNoArchiveLeavesTheFileAloneAndTheTextInTheArchiveFile) {
  AddAccount();
  AddReservations({"new"});
  // --not-archive makes the host answer with a page instead of a zip; the reply is still stored as
  // reserve.zip, but nothing is merged.
  Serve({"--not-archive"});
  WriteReservations("A\r\n");

  module_.DownloadReservations();

  EXPECT_EQ(test_support::ReadAll(reservations()), "A\r\n");
  EXPECT_THAT(test_support::ReadAll(home_ / "xml" / "reserve.zip"), testing::StartsWith("<html>"));
}

TEST_F(Reservations, NoServerLeavesEverythingAsItWas) {
  // A free port with nothing listening: the request gets no reply, so no archive file is created
  // at all.
  UsePort(test_support::UnusedLoopbackPort());
  WriteReservations("A\r\n");
  module_.DownloadReservations();
  EXPECT_EQ(test_support::ReadAll(reservations()), "A\r\n");
  EXPECT_FALSE(fs::exists(home_ / "xml" / "reserve.zip"));
}

// The server hands each reservation out once. Lines that cannot go into new_res.txt wait in the
// program folder, the failure is logged, and the next download merges them first.
TEST_F(Reservations, LinesThatCannotBeMergedWaitForTheNextDownload) {
  AddAccount();
  AddReservations({"C"});
  Serve();
  module_.IsLoggingOn = true;
  WriteReservations("A\r\nB\r\n");
  // The data folder is made read-only so nothing can be created in it, while new_res.txt itself
  // stays readable.
  fs::permissions(data(), fs::perms::owner_read | fs::perms::owner_exec);
  TDataModule2::ReservationResult result;
  {
    test_support::ObeyFilePermissions obey;
    result = module_.DownloadReservations();
  }
  fs::permissions(data(), fs::perms::owner_all);
  EXPECT_THAT(result.failure, testing::HasSubstr("new_res.txt"));
  EXPECT_EQ(result.added, 0);
  EXPECT_EQ(test_support::ReadAll(reservations()), "A\r\nB\r\n");
  // Nothing besides new_res.txt is left in the data folder after the failed merge.
  EXPECT_THAT(FilesIn(data()), testing::ElementsAre("new_res.txt"));
  EXPECT_EQ(test_support::ReadAll(home_ / "reserve_kept.txt"), "C\r\n");
  EXPECT_THAT(test_support::ReadAll(LogFile()),
              testing::HasSubstr("ERROR! Reservations could not be added to new_res.txt: "));

  AddReservations({"D", "c"});
  // The kept C is merged before the new D, and c from the new batch matches C, so 2 lines are
  // added and reserve_kept.txt is deleted.
  result = module_.DownloadReservations();
  EXPECT_EQ(result.failure, "");
  EXPECT_EQ(result.added, 2);
  EXPECT_EQ(test_support::ReadAll(reservations()), "A\r\nB\r\nC\r\nD\r\n");
  EXPECT_FALSE(fs::exists(home_ / "reserve_kept.txt"));
}

// A data folder on a disk that is full: the lines wait in the program folder, which has room.
TEST_F(Reservations, LinesFetchedOntoAFullDiskWaitForTheNextDownload) {
  std::optional<test_support::SmallDisk> disk;
  try {
    // A 64 KiB disk is mounted at the data folder; where that cannot be done the test is skipped
    // rather than failed.
    disk.emplace(data(), 64 * 1024);
  } catch (const std::runtime_error& error) {
    GTEST_SKIP() << "no tmpfs can be mounted here, so there is no full disk to try: "
                 << error.what();
  }
  WriteReservations("A\r\n");
  // The existing file is written before the disk is filled, so only the merge of the new lines
  // runs out of space.
  disk->Fill();
  AddAccount();
  AddReservations({"B", "C"});
  Serve();

  TDataModule2::ReservationResult result = module_.DownloadReservations();
  EXPECT_THAT(result.failure, testing::HasSubstr("No space left on device"));
  EXPECT_EQ(test_support::ReadAll(reservations()), "A\r\n");
  EXPECT_EQ(test_support::ReadAll(home_ / "reserve_kept.txt"), "B\r\nC\r\n");

  disk->Free();
  result = module_.DownloadReservations();
  EXPECT_EQ(result.failure, "");
  EXPECT_EQ(test_support::ReadAll(reservations()), "A\r\nB\r\nC\r\n");
  EXPECT_FALSE(fs::exists(home_ / "reserve_kept.txt"));
}

TEST_F(Reservations, AReservationFileThatCannotBeReadIsNotReplaced) {
  AddAccount();
  AddReservations({"C"});
  Serve();
  WriteReservations("A\r\n");
  // No permission bits at all, so the old lines cannot be read; the download leaves the file as it
  // is and keeps the new line in reserve_kept.txt.
  fs::permissions(reservations(), fs::perms::none);
  {
    test_support::ObeyFilePermissions obey;
    module_.DownloadReservations();
  }
  fs::permissions(reservations(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(test_support::ReadAll(reservations()), "A\r\n");
  EXPECT_EQ(test_support::ReadAll(home_ / "reserve_kept.txt"), "C\r\n");
}

// What unzip and Python read is read: an archive with a line end after it, as some servers send
// it. The reservation file keeps the name it has on disk, and a mode stored in the archive is not
// taken over.
TEST_F(Reservations, ReadsTheArchiveAsUnzipDoesAndKeepsTheFilesName) {
  const fs::path made = home_ / "made.zip";
  // Python writes reserve.txt with mode 0777 in its external attributes and then appends a CRLF
  // after the end of the archive.
  const test_support::ProgramResult python =
      test_support::RunProgram({"python3", "-c",
                                "import sys, zipfile\n"
                                "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                "    i = zipfile.ZipInfo('reserve.txt')\n"
                                "    i.external_attr = 0o100777 << 16\n"
                                "    z.writestr(i, 'b\\r\\nNew\\r\\n')\n"
                                "open(sys.argv[1], 'ab').write(b'\\r\\n')",
                                made.string()});
  ASSERT_EQ(python.exit_code, 0) << python.errors;
  test_support::RawHttpServer server(test_support::ReadAll(made), "application/zip");
  UsePort(server.port());
  fs::create_directories(data());
  // The existing file is named in upper case; the merge writes to it under that name and creates
  // no new_res.txt beside it. Its B matches the archive's b, so only New is added.
  test_support::WriteAll(data() / "NEW_RES.TXT", "B\r\n");

  const TDataModule2::ReservationResult result = module_.DownloadReservations();

  EXPECT_EQ(result.failure, "");
  EXPECT_EQ(result.added, 1);
  EXPECT_EQ(test_support::ReadAll(data() / "NEW_RES.TXT"), "B\r\nNew\r\n");
  EXPECT_THAT(FilesIn(data()), testing::ElementsAre("NEW_RES.TXT"));
  // The umask can only be read by setting it, so it is set to 0 and immediately restored; the
  // extracted file gets 0666 under that mask rather than the archive's 0777.
  const mode_t umask_now = ::umask(0);
  ::umask(umask_now);
  EXPECT_EQ(static_cast<mode_t>(fs::status(home_ / "xml" / "reserve.txt").permissions()),
            0666 & ~umask_now);
}

TEST_F(Reservations, AnArchiveWithoutAListMergesTheOneLeftFromAnEarlierDownload) {
  const fs::path made = home_ / "made.zip";
  const test_support::ProgramResult python = test_support::RunProgram(
      {"python3", "-c",
       "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('x.ini', '')",
       made.string()});
  ASSERT_EQ(python.exit_code, 0) << python.errors;
  test_support::RawHttpServer server(test_support::ReadAll(made), "application/zip");
  UsePort(server.port());
  WriteReservations("A\r\nB\r\n");
  fs::create_directories(home_ / "xml");
  // The archive holds no reserve.txt, so this one left in xml by an earlier download is merged
  // instead: D is appended and b is dropped as a duplicate of B.
  test_support::WriteAll(home_ / "xml" / "reserve.txt", "b\r\nD\r\n");

  module_.DownloadReservations();

  EXPECT_EQ(test_support::ReadAll(reservations()), "A\r\nB\r\nD\r\n");
}

}  // namespace
}  // namespace shelvex::engine
