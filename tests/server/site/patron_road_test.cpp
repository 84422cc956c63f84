// A reservation's whole road: the librarian's data uploaded by the client, a patron reserving an
// item on the web library, the upload service's scheduled run (on a clock of its own) fetching it,
// and the line in the reservation file the cataloguing program takes it from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/site/patron_fixture.h"
#include "tests/support/child_process.h"

namespace shelvex::test_support {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

TEST_F(PatronTest, AReservationOnTheSiteReachesNewResTxtThroughTheServicesScheduledRun) {
  Host({"add-account", "--root", Root(), "--user", "lib1"});
  Host({"set-account", "--root", Root(), "--user", "lib1", "--column", "check=PHONE"});
  WriteProgramFolder();
  // Mondays at 2 PM; the service's clock starts just before on Monday 14 December 2026.
  WriteOptions({"days=1", "time=2:00:00 PM", "allowpatroninfo=Y", "acceptreservations=Y"});
  WriteAll(home() / "data" / "new_res.txt", "17;3;3/1/2024\r\n");
  Serve();
  ProgramResult upload = Shelvex("upload");
  ASSERT_EQ(upload.exit_code, 0) << upload.output << upload.errors;
  WaitForPage("/?user=lib1", "card-title");

  const std::vector<SamplePatron> patrons = Patrons();
  const std::vector<SampleBook> books = Books();
  ASSERT_EQ(SignIn("pat", patrons[0].id, patrons[0].phone).status, 303);
  const std::string item = books[5].id;
  const std::string token =
      FormToken(Visit("pat", "/details?user=lib1&item=" + item), "/reserve?user=lib1");
  ASSERT_EQ(Visit("pat", "/reserve?user=lib1", {{"form_token", token}, {"item", item}}).status,
            303);
  const std::string line = item + ";" + patrons[0].id + ";" + ManagerDay(0);
  ASSERT_EQ(ReadAll(root() / "accounts" / "lib1" / "reservations.txt"), line + "\n");

  ChildProcess service({SHELVEX_SERVICE_PROGRAM, "--home", home().string(), "--start-delay-ms", "0",
                        "--tick-ms", "20", "--random-delay-minutes", "1"},
                       {"SHELVEX_FAKE_NOW=2026-12-14 13:59:01",
                        "SHELVEX_SERVER_PORT=" + std::to_string(host_->port())},
                       temp_.path());
  const std::filesystem::path activity = home() / "2026.txt";
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline &&
         !(std::filesystem::exists(activity) &&
           ReadAll(activity).find("\r\nFinished - ") != std::string::npos)) {
    std::this_thread::sleep_for(50ms);
  }
  service.Signal(SIGTERM);
  EXPECT_EQ(service.WaitForExit(5s), 0) << service.Errors();
  ASSERT_TRUE(std::filesystem::exists(activity)) << service.Errors();
  EXPECT_THAT(ReadAll(activity), HasSubstr("\r\nUpload Completed Successfully.\r\n"));

  EXPECT_EQ(ReadAll(home() / "data" / "new_res.txt"), "17;3;3/1/2024\r\n" + line + "\r\n");
  EXPECT_THAT(Visit("pat", "/reservations?user=lib1").body,
              HasSubstr(">" + books[5].author + "</a></td><td>Sent to the library</td>"));
  EXPECT_THAT(Between(Get("/?user=lib1").body, "item=" + item + "#selected", "</li>"),
              HasSubstr("<span class=\"reserved\">Reserved</span>"));
}

}  // namespace
}  // namespace shelvex::test_support
