// shelvexserv as systemd runs it: the scheduler in a process of its own, stopped by a signal,
// reporting through NOTIFY_SOCKET, against the stand-in hosting server on loopback.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/scrambled_file.h"
#include "tests/service/service_process.h"
#include "tests/support/host_process.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/sample_library.h"
#include "tests/support/temp_folder.h"

namespace shelvex::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kProgram = SHELVEX_SERVICE_PROGRAM;

// Mondays at 2 PM; the fake clock starts on Monday 14 December 2026 early in the minute before,
// which leaves a loaded machine more than a second for the first pass.
constexpr char kMondaysAtTwo[] =
    "[Options]\r\nipadd=127.0.0.1\r\nuser=lib1\r\ndays=1\r\ntime=2:00:00 PM\r\n";
constexpr char kFakeNow[] = "SHELVEX_FAKE_NOW=2026-12-14 13:59:01";

std::vector<std::string> Lines(const std::string& text) {
  return shelvex::test_support::CrLfLines(text);
}

class ServiceRun : public ::testing::Test {
 protected:
  ServiceRun() : home_(temp_ / "home"), notify_(temp_ / "notify") {
    fs::create_directory(home_);
    test_support::WriteAll(home_ / "db_upl.ini", kMondaysAtTwo);
  }

  // shelvexserv --home with the delays of a test: no start delay, a tick of 20 ms (so the fake
  // clock runs fifty times as fast) and a random delay of exactly one such minute.
  std::vector<std::string> FastService() const {
    return {kProgram, "--home",    home_.string(), "--start-delay-ms",
            "0",      "--tick-ms", "20",           "--random-delay-minutes",
            "1"};
  }
  std::vector<std::string> LogLines() const {
    const fs::path log = home_ / "2026.txt";
    return fs::is_regular_file(log) ? Lines(test_support::ReadAll(log))
                                    : std::vector<std::string>{};
  }
  static bool Eventually(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  test_support::TempFolder temp_;
  fs::path home_;
  test_support::NotifySocket notify_;
};

// The account has a data password, as most libraries' accounts do: the server takes only archives
// encrypted with it, and hands the reservations out encrypted with it.
TEST_F(ServiceRun, UploadsAtTheScheduledHourWithTheDataPasswordAndStopsOnSigterm) {
  const std::string root = (temp_ / "host").string();
  ASSERT_EQ(test_support::RunHost(
                {"add-account", "--root", root, "--user", "lib1", "--password", "s3cret"})
                .exit_code,
            0);
  ASSERT_EQ(
      test_support::RunHost({"add-reservation", "--root", root, "--user", "lib1", "--line", "42;7"})
          .exit_code,
      0);
  test_support::HostProcess host({"--root", root});
  shelvex::test_support::WriteSampleLibrary(home_ / "data");
  test_support::WriteAll(home_ / "db_upl.ini",
                         std::string(kMondaysAtTwo) + "acceptreservations=Y\r\n");
  engine::WriteScrambledLine(home_ / "lantern.p", "s3cret");

  test_support::ChildProcess service(
      FastService(),
      {notify_.Environment(), kFakeNow, "SHELVEX_SERVER_PORT=" + std::to_string(host.port())},
      temp_.path());
  ASSERT_TRUE(notify_.WaitFor("READY=1", 10s)) << service.Errors();
  ASSERT_TRUE(Eventually(
      [this] {
        const std::vector<std::string> lines = LogLines();
        return !lines.empty() && lines.back().starts_with("Finished - ");
      },
      60s))
      << service.Errors();

  const std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 5u);
  // Due at about 13:59:02, a minute's delay: the run starts a little after 2 PM by the fake clock.
  EXPECT_THAT(lines.front(),
              testing::StartsWith("Starting Scheduled Data Conversion - 12/14/2026 2:0"));
  EXPECT_THAT(lines.front(), testing::EndsWith(" PM"));
  EXPECT_THAT(lines[1], testing::StartsWith("====== Start: 12/14/2026 2:0"));
  EXPECT_THAT(lines, testing::Contains("Upload Completed Successfully."));
  EXPECT_THAT(lines[lines.size() - 2], testing::StartsWith("====== End: 12/14/2026 2:"));
  EXPECT_THAT(lines.back(), testing::StartsWith("Finished - 12/14/2026 2:"));
  EXPECT_THAT(test_support::ReadAll(home_ / "db_upl.ini"),
              testing::HasSubstr("last_date=12/14/2026\r\n"));
  EXPECT_TRUE(fs::exists(fs::path(root) / "accounts" / "lib1" / "files" / "library.xml"));
  EXPECT_EQ(test_support::ReadAll(home_ / "data" / "new_res.txt"), "42;7\r\n");

  const auto asked = std::chrono::steady_clock::now();
  service.Signal(SIGTERM);
  EXPECT_EQ(service.WaitForExit(2s), 0) << service.Errors();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  EXPECT_TRUE(notify_.WaitFor("STOPPING=1", 1s));
  // Stopped in the rest after the run or the passes after it: one run only.
  const std::vector<std::string> final_lines = LogLines();
  EXPECT_EQ(std::count_if(final_lines.begin(), final_lines.end(),
                          [](const std::string& line) {
                            return line.starts_with("Starting Scheduled Data Conversion");
                          }),
            1);
}

// A stop ends the service within seconds wherever it is, and nothing is sent after it: not during
// the random delay, not while the status query waits for the server, not while the upload waits.
TEST_F(ServiceRun, AStopEndsItWithinFiveSecondsAndNothingIsSentAfterIt) {
  shelvex::test_support::WriteSampleLibrary(home_ / "data");
  test_support::WriteAll(home_ / "db_upl.ini",
                         std::string(kMondaysAtTwo) + "acceptreservations=Y\r\n");
  using Pace = test_support::RawHttpServer::Pace;
  struct Case {
    const char* label;
    std::string random_delay_minutes;
    Pace pace;
    // The moment to stop, seen on the server or in the service's status.
    std::function<bool(const test_support::RawHttpServer&, test_support::NotifySocket&)> reached;
    int requests;  // what the server has seen in the end
  };
  const Case cases[] = {
      {"during the random delay", "30", Pace{},
       [](const test_support::RawHttpServer&, test_support::NotifySocket& notify) {
         return notify.WaitFor("STATUS=Waiting a random delay before the scheduled upload", 100ms);
       },
       0},
      {"during the status query", "1", Pace{.hold = 60s},
       [](const test_support::RawHttpServer& server, test_support::NotifySocket&) {
         return server.Arrivals() == 1;
       },
       1},
      {"during the upload", "1", Pace{.read_body = false},
       [](const test_support::RawHttpServer& server, test_support::NotifySocket&) {
         return server.Arrivals() == 2;
       },
       2},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(home_ / "2026.txt");
    test_support::RawHttpServer server("lib1~Yes", c.pace);
    // A socket of its own for each service: the messages of one nobody reads would fill it and
    // block the next one's notifications.
    test_support::NotifySocket notify(temp_ / ("notify-" + std::to_string(++round)));
    std::vector<std::string> args = FastService();
    args.back() = c.random_delay_minutes;
    test_support::ChildProcess service(
        args,
        {notify.Environment(), kFakeNow, "SHELVEX_SERVER_PORT=" + std::to_string(server.port())},
        temp_.path());
    ASSERT_TRUE(Eventually([&] { return c.reached(server, notify); }, 30s)) << service.Errors();
    std::this_thread::sleep_for(200ms);

    const auto asked = std::chrono::steady_clock::now();
    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitForExit(5s), 0) << service.Errors();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(server.Arrivals(), c.requests);
    const std::vector<std::string> lines = LogLines();
    if (c.requests < 2) {
      EXPECT_THAT(lines, ::testing::IsEmpty()) << "nothing is logged after a stop before the run";
    } else {
      // The upload failed because of the stop, and says so.
      ASSERT_GE(lines.size(), 4u);
      EXPECT_EQ(lines[lines.size() - 4], "Upload Failed! ");
      EXPECT_EQ(lines[lines.size() - 3], "Cause: stopped on request");
      EXPECT_THAT(lines.back(), testing::StartsWith("Finished - "));
    }
  }
}

TEST_F(ServiceRun, StopsAtOnceDuringTheStartDelay) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    test_support::NotifySocket notify(temp_ / ("notify-" + std::to_string(signal_number)));
    // The default delays: 20 s before the first pass.
    test_support::ChildProcess service({kProgram, "--home", home_.string()},
                                       {notify.Environment(), kFakeNow}, temp_.path());
    ASSERT_TRUE(notify.WaitFor("READY=1", 10s)) << service.Errors();

    service.Signal(signal_number);
    EXPECT_EQ(service.WaitForExit(2s), 0) << service.Errors();
    EXPECT_TRUE(notify.WaitFor("STOPPING=1", 1s));
    EXPECT_TRUE(LogLines().empty());
  }
}

TEST_F(ServiceRun, ItsOwnFailuresEndItWithStatusOne) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::function<void()> prepare;
    std::string message;
  };
  const int closed_port = shelvex::test_support::UnusedLoopbackPort();
  const Case cases[] = {
      // The scheduler cannot write its first line: it ends, and so does the service, so that
      // systemd restarts it.
      {"activity log unwritable", FastService(),
       [this] { fs::create_directory(home_ / "2026.txt"); }, "Service failed on execute: "},
      {"no program folder",
       {kProgram, "--home", (temp_ / "missing").string()},
       [] {},
       "Service failed on start: " + (temp_ / "missing").string() +
           "/: the program folder does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.prepare();
    test_support::ChildProcess service(
        c.args,
        {notify_.Environment(), kFakeNow, "SHELVEX_SERVER_PORT=" + std::to_string(closed_port)},
        temp_.path());

    EXPECT_EQ(service.WaitForExit(20s), 1);
    EXPECT_THAT(service.Errors(), testing::HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace shelvex::service
