#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/scrambled_file.h"
#include "tests/support/child_process.h"
#include "tests/support/host_process.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/sample_library.h"
#include "tests/support/temp_folder.h"

namespace shelvex::cli {
namespace {

// A program folder whose options name the account lib1 on 127.0.0.1 and whose lantern.p holds its
// data password, and a server store holding that account with one reservation waiting.
class ServerCommands : public ::testing::Test {
 protected:
  // The store is filled before any server runs, so every server started later already holds lib1
  // and its waiting reservation.
  ServerCommands() {
    Host({"add-account", "--user", "lib1", "--password", "pw"});
    Host({"add-reservation", "--user", "lib1", "--line", "waiting"});
    test_support::WriteAll(home_ / "db_upl.ini", "[Options]\r\nipadd=127.0.0.1\r\nuser=lib1\r\n");
    engine::WriteScrambledLine(home_ / "lantern.p", "pw");
  }
  // setenv changes this test process, so the port is cleared before the next test.
  ~ServerCommands() override { ::unsetenv("SHELVEX_SERVER_PORT"); }

  void Host(std::vector<std::string> args) {
    // --root goes after the host subcommand, which is the first argument.
    args.insert(args.begin() + 1, {"--root", root_.path().string()});
    const test_support::ProgramResult result = test_support::RunHost(args);
    ASSERT_EQ(result.exit_code, 0) << result.errors;
  }
  void Serve(std::vector<std::string> extra = {}) {
    // The previous server object is destroyed before the next one is made over the same store.
    host_.reset();
    extra.insert(extra.begin(), {"--root", root_.path().string()});
    host_.emplace(extra);
    ::setenv("SHELVEX_SERVER_PORT", std::to_string(host_->port()).c_str(), 1);
  }
  test_support::ProgramResult Shelvex(const std::string& command) {
    return test_support::RunProgram({SHELVEX_CLI_PROGRAM, command, "--home", home_.Dir()});
  }

  test_support::TempFolder root_;
  test_support::TempFolder home_;
  std::optional<test_support::HostProcess> host_;
};

TEST_F(ServerCommands, UploadPrintsEveryStatusAndSucceedsOnlyWhenTheServerTookIt) {
  test_support::WriteSampleLibrary(home_ / "data");
  Serve();
  test_support::ProgramResult result = Shelvex("upload");
  EXPECT_EQ(result.exit_code, 0) << result.output << result.errors;
  EXPECT_THAT(result.output, testing::StartsWith("Preparing DBF files for import.\n"));
  EXPECT_THAT(result.output, testing::EndsWith("\nUploading compressed files...\n"
                                               "Upload Completed Successfully.\n"));
  // The archive went out encrypted with the password of lantern.p, and the reservation came back.
  EXPECT_EQ(test_support::ReadAll(home_ / "data" / "new_res.txt"), "waiting\r\n");

  // A server made with --reply answers with that text, and both upload commands print it after
  // their failure message.
  Serve({"--reply", "ERROR: no room"});
  result = Shelvex("upload");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.output, testing::EndsWith("\nUpload Failed! ERROR: no room\n"));
  result = Shelvex("upload-options");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.output, testing::EndsWith("\nOpptions Upload Failed! ERROR: no room\n"));
}

TEST_F(ServerCommands, StatusPrintsTheRawFieldsThenTheNamedOnesOneLineEach) {
  // Each reply is the user, a tilde, then fields split at semicolons; the program prints them as
  // Field0 onward and then names some of them.
  const struct {
    const char* reply;
    const char* output;
  } cases[] = {
      {"lib1~Yes;12;;x;",
       "User=lib1\nField0=Yes\nField1=12\nField2=\nField3=x\n"
       "Online=Yes\nHits=12\nLastUpload=\nMessage=\n"},
      {"lib1~yes;7;0;0;3/1/2024 2:05:09 PM;Never;Closed\r\nuntil \\Monday",
       "User=lib1\nField0=yes\nField1=7\nField2=0\nField3=0\nField4=3/1/2024 2:05:09 PM\n"
       "Field5=Never\nField6=Closed\\r\\nuntil \\\\Monday\n"
       "Online=No\nHits=7\nLastUpload=3/1/2024 2:05:09 PM\nMessage=Closed\\r\\nuntil "
       "\\\\Monday\n"},
  };
  // In the first case the trailing semicolon adds no Field4, so LastUpload and Message are empty.
  // In the second, Online is No although Field0 is yes, LastUpload is Field4 and Message is
  // Field6. CR LF and backslash are printed escaped, so each value stays on one line.
  for (const auto& [reply, output] : cases) {
    test_support::RawHttpServer server(reply);
    ::setenv("SHELVEX_SERVER_PORT", std::to_string(server.port()).c_str(), 1);
    const test_support::ProgramResult result = Shelvex("status");
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_EQ(result.output, output);
  }

  test_support::ProgramResult result;

  ::setenv("SHELVEX_SERVER_PORT", std::to_string(test_support::UnusedLoopbackPort()).c_str(), 1);
  // A port with nothing listening gives status 1, an empty standard output and the connection
  // error on standard error.
  result = Shelvex("status");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_THAT(result.errors, testing::StartsWith("ERROR! Library Server could not be contacted!\n"
                                                 "Check if your Internet connection is working.\n"
                                                 "connection refused by 127.0.0.1 port "));
}

TEST_F(ServerCommands, StartAndStopFetchTheReservationsWhateverTheServerAnswered) {
  Serve({"--reply", "not now"});
  // A refusal to stop still fetches the waiting reservation into data/new_res.txt.
  test_support::ProgramResult result = Shelvex("stop");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.errors, "ERROR! Library Server could not Stop.\nnot now\n");
  EXPECT_EQ(test_support::ReadAll(home_ / "data" / "new_res.txt"), "waiting\r\n");

  Serve();
  result = Shelvex("start");
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.output, "Library Server Started.\n");
  Host({"add-reservation", "--user", "lib1", "--line", "one", "--line", "two"});
  // Only the two lines added after stop are counted, since stop already took the waiting one.
  result = Shelvex("reservations");
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.output, "Reservations added: 2\n");

  ::setenv("SHELVEX_SERVER_PORT", std::to_string(test_support::UnusedLoopbackPort()).c_str(), 1);
  result = Shelvex("reservations");
  EXPECT_EQ(result.exit_code, 1);
  // When the server cannot be reached the count is still printed, as 0, with status 1.
  EXPECT_EQ(result.output, "Reservations added: 0\n");
  EXPECT_THAT(result.errors, testing::StartsWith("connection refused by 127.0.0.1 port "));
}

// Killed after the reply has arrived and before the merge is done, a download loses nothing: the
// next one merges what the first one fetched.
TEST_F(ServerCommands, ADownloadKilledBeforeItsMergeLosesNoReservation) {
  // A long reservation file makes the merge take a while.
  std::string old_lines;
  // 300000 lines of old reservations widen the time between the reply and the end of the merge.
  for (int i = 0; i < 300000; ++i) old_lines += "old " + std::to_string(i) + "\r\n";
  std::filesystem::create_directories(home_ / "data");
  test_support::WriteAll(home_ / "data" / "new_res.txt", old_lines);
  Host({"add-reservation", "--user", "lib1", "--line", "fresh"});
  Serve();

  // ChildProcess returns at once, unlike RunProgram, so the test can kill the download midway.
  test_support::ChildProcess download({SHELVEX_CLI_PROGRAM, "reservations", "--home", home_.Dir()},
                                      {}, root_.path());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // reserve_kept.txt in the program folder shows that the reply has been kept; the test polls for
  // it every 200 microseconds for at most 20 seconds.
  while (!std::filesystem::exists(home_ / "reserve_kept.txt") &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  download.Signal(SIGKILL);
  ASSERT_TRUE(download.WaitForExit(std::chrono::seconds(10)));
  // An unchanged new_res.txt shows the kill came before the merge; otherwise the test stops here.
  ASSERT_EQ(test_support::ReadAll(home_ / "data" / "new_res.txt"), old_lines)
      << "killed before the merge";
  ASSERT_EQ(test_support::ReadAll(home_ / "reserve_kept.txt"), "waiting\r\nfresh\r\n");

  // The next download merges the kept lines, counts both, appends them after the old lines and
  // removes reserve_kept.txt.
  const test_support::ProgramResult next = Shelvex("reservations");
  EXPECT_EQ(next.exit_code, 0) << next.errors;
  EXPECT_EQ(next.output, "Reservations added: 2\n");
  EXPECT_EQ(test_support::ReadAll(home_ / "data" / "new_res.txt"),
            old_lines + "waiting\r\nfresh\r\n");
  EXPECT_FALSE(std::filesystem::exists(home_ / "reserve_kept.txt"));
}

// Two uploads started together on one program folder: the one that finds the other going says so
// and does nothing, and no archive the server receives lacks a file.
TEST_F(ServerCommands, TwoUploadsStartedTogetherBothEndCleanlyAndEachArchiveIsWhole) {
  test_support::WriteSampleLibrary(home_ / "data");
  const std::filesystem::path kept = root_ / "kept";
  // --keep-requests makes the server store each archive it receives in kept.
  Serve({"--keep-requests", kept.string()});
  int succeeded = 0;
  for (int round = 0; round < 6; ++round) {
    test_support::ProgramResult results[2];
    std::thread second([&] { results[1] = Shelvex("upload"); });
    results[0] = Shelvex("upload");
    second.join();
    for (const test_support::ProgramResult& result : results) {
      if (result.exit_code == 0) {
        ++succeeded;
        EXPECT_THAT(result.output, testing::EndsWith("\nUpload Completed Successfully.\n"));
      } else {
        // The upload that finds the other one running ends with status 1 and says so on both
        // streams.
        EXPECT_EQ(result.exit_code, 1) << result.errors;
        EXPECT_EQ(result.output, "ERROR! Another upload is running in this program folder.\n");
        EXPECT_THAT(result.errors,
                    testing::HasSubstr("another upload is running in this program folder"));
      }
    }
  }
  // Six rounds of two give twelve uploads, and at least six must succeed.
  EXPECT_GE(succeeded, 6);

  // Every entry of every archive read back whole with the data password.
  const test_support::ProgramResult listed =
      test_support::RunProgram({"python3", "-c",
                                "import os, sys, zipfile\n"
                                "for name in sorted(os.listdir(sys.argv[1])):\n"
                                "    z = zipfile.ZipFile(os.path.join(sys.argv[1], name))\n"
                                "    for i in z.infolist(): z.read(i, pwd=b'pw')\n"
                                "    print(' '.join(sorted(i.filename for i in z.infolist())))",
                                kept.string()});
  // A nonzero exit means some entry could not be read, since zipfile checks each entry as it reads
  // it.
  ASSERT_EQ(listed.exit_code, 0) << listed.errors;
  const std::string whole =
      "borrowers.lab borrowers.xml cat.txt db_upl.ini fines.lab fines.xml library.lab library.xml "
      "loan.lab loan.xml reserve.lab reserve.xml\n";
  ASSERT_FALSE(listed.output.empty());
  // Each line of the listing, one per archive, must name all twelve files.
  for (std::size_t start = 0; start < listed.output.size();) {
    const std::size_t end = listed.output.find('\n', start) + 1;
    EXPECT_EQ(listed.output.substr(start, end - start), whole);
    start = end;
  }
}

}  // namespace
}  // namespace shelvex::cli
