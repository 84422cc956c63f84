// shelvexapp as a program: the screenshot run, and its command line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/scrambled_file.h"
#include "tests/support/host_process.h"
#include "tests/support/temp_folder.h"

namespace shelvex::manager {
namespace {

TEST(ShelvexApp, ScreenshotSavesEachTabAndTheStatusDialogThenClosesAndSaves) {
  test_support::TempFolder home;
  test_support::TempFolder out;
  // env -u removes every display variable, so the screenshot run gets no desktop from its
  // environment and must still succeed.
  const test_support::ProgramResult result =
      test_support::RunProgram({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                "QT_QPA_PLATFORM", SHELVEX_APP_PROGRAM, "--home",
                                home.path().string(), "--screenshot", (out / "shots").string()});
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  for (const char* picture :
       {"schedule.png", "general_server_options.png", "web_server_display.png",
        "search_options.png", "server_status.png"}) {
    const std::filesystem::path file = out / "shots" / picture;
    ASSERT_TRUE(std::filesystem::exists(file)) << picture;
    // Only the eight-byte PNG signature is compared, not the picture itself.
    EXPECT_EQ(test_support::ReadAll(file).substr(0, 8), "\x89PNG\r\n\x1A\n") << picture;
  }
  // The run ends by saving its settings. The options file holds this port line with a CRLF ending,
  // and the four field list files exist in the home folder.
  EXPECT_THAT(test_support::ReadAll(home / "db_upl.ini"), testing::HasSubstr("port=733\r\n"));
  for (const char* list : {"columns.txt", "details.txt", "det_pg.txt", "keyflds.txt"}) {
    EXPECT_TRUE(std::filesystem::exists(home / list)) << list;
  }
}

TEST(ShelvexApp, AScreenshotRunCannotAnswerTheLoginAndFails) {
  test_support::TempFolder home;
  test_support::TempFolder out;
  // A scrambled password file in the home folder makes start-up ask for a password, and a
  // screenshot run has no one to answer it.
  engine::WriteScrambledLine(home / "shelvexexe.p", "Secret");
  const test_support::ProgramResult result =
      test_support::RunProgram({"env", "QT_QPA_PLATFORM=offscreen", SHELVEX_APP_PROGRAM, "--home",
                                home.path().string(), "--screenshot", out.path().string()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.errors, testing::HasSubstr("ERROR! Incorrect Password."));
  // No schedule picture exists, so the run stopped before any screenshot was taken.
  EXPECT_FALSE(std::filesystem::exists(out / "schedule.png"));
}

// Without a desktop (none named, or one named that cannot be reached) the manager says what it
// needs and ends, instead of aborting.
TEST(ShelvexApp, WithoutADesktopItSaysSoAndEnds) {
  test_support::TempFolder home;
  // The empty entry runs with no display at all. The second names a display that the test's own
  // comment says cannot be reached.
  for (const std::string display : {"", "DISPLAY=:97"}) {
    std::vector<std::string> argv{
        "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
    if (!display.empty()) argv.push_back(display);
    argv.insert(argv.end(), {SHELVEX_APP_PROGRAM, "--home", home.path().string()});
    const test_support::ProgramResult result = test_support::RunProgram(argv);
    EXPECT_EQ(result.exit_code, 1) << display;
    EXPECT_THAT(result.errors, testing::HasSubstr("Lantern Manager needs a desktop session"))
        << display;
  }
}

// Usage errors end with code 2, apart from the code 1 of the runtime failures above. --help and
// --version print to standard output and end with code 0.
TEST(ShelvexApp, AWrongCommandLineIsRefusedWithAMessage) {
  test_support::TempFolder home;
  const struct {
    std::vector<std::string> words;
    const char* says;
  } cases[] = {
      {{"--bogus"}, "--bogus: unknown option"},
      {{"--home"}, "--home: a folder must follow"},
      {{"--home", (home / "missing").string()}, "no such folder"},
  };
  for (const auto& [words, says] : cases) {
    // The program name comes first, as argv[0], before the words under test.
    std::vector<std::string> argv{SHELVEX_APP_PROGRAM};
    argv.insert(argv.end(), words.begin(), words.end());
    const test_support::ProgramResult result = test_support::RunProgram(argv);
    EXPECT_EQ(result.exit_code, 2) << says;
    EXPECT_THAT(result.errors, testing::HasSubstr(says));
  }
  const test_support::ProgramResult help =
      test_support::RunProgram({SHELVEX_APP_PROGRAM, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_THAT(help.output, testing::HasSubstr("--screenshot OUT"));
  EXPECT_THAT(help.output, testing::HasSubstr("SHELVEX_SERVER_PORT"));
  const test_support::ProgramResult version =
      test_support::RunProgram({SHELVEX_APP_PROGRAM, "--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output, "shelvexapp (Lantern Manager) 0.1.0\n");
}

}  // namespace
}  // namespace shelvex::manager
