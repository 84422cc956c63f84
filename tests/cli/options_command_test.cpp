/*
 * Runs the built shelvex program as a child process for its options subcommand and for argument
 * errors, and checks standard output, standard error, the exit status and the db_upl.ini it
 * leaves. Printing only reads the folder. --save rewrites the [Options] section of db_upl.ini and
 * keeps what it does not own. Exit status 2 marks usage errors, 1 a failure while working, and 0
 * success.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/host_process.h"
#include "tests/support/temp_folder.h"

namespace shelvex::cli {
namespace {

namespace fs = std::filesystem;

// Puts the program path in front, so callers pass only the subcommand and its options.
test_support::ProgramResult Shelvex(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), SHELVEX_CLI_PROGRAM);
  return test_support::RunProgram(arguments);
}

// The printed defaults expected for `home`, which must end in a slash: DataFolder is home followed
// by data/, and LastUpload is day 0 of the date count.
std::string DefaultsFor(const std::string& home) {
  return "HomeDir=" + home + "\nDataFolder=" + home +
         "data/\nIPAdd=www.velmora.example\nUser=\nPort=733\nHeader=\nFooter=\nAllowPatronInfo=Y\n"
         "AcceptReservations=Y\nUploadDays=*\nUploadTime=12:00:00 "
         "AM\nLastUpload=12/30/1899\nGridImg=Y\n"
         "SelectedImg=Y\nLargeImg=Y\nUseProxy=N\nProxyAddr=\nProxyPort=\nProxyUserName=\nProxyPwd="
         "\nLinkField=\n"
         "Layout=0\nGridFont=1\n";
}

TEST(OptionsCommand, PrintsTheDefaultsOfAnEmptyFolderWithOrWithoutTrailingSlash) {
  test_support::TempFolder home;
  // home.Dir() ends in a slash and path() does not; both must print the same DataFolder.
  for (const std::string& dir : {home.Dir(), home.path().string()}) {
    const test_support::ProgramResult result = Shelvex({"options", "--home", dir});
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_EQ(result.output, DefaultsFor(home.Dir()));
    EXPECT_EQ(result.errors, "");
  }
  EXPECT_TRUE(fs::is_empty(home.path())) << "printing must not write";
}

// Saved keys are lowercase and differ from the printed names (UploadDays is days, DataFolder is
// data_folder), lines end in CR LF, and a fresh save writes no last_date.
TEST(OptionsCommand, SaveWritesEveryKeyInOrder) {
  test_support::TempFolder home;
  const test_support::ProgramResult result = Shelvex({"options", "--home=" + home.Dir(), "--save"});
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(
      test_support::ReadAll(home / "db_upl.ini"),
      "[Options]\r\nipadd=www.velmora.example\r\nuser=\r\nport=733\r\ndata_folder=" + home.Dir() +
          "data/\r\nheader=\r\nfooter=\r\nallowpatroninfo=Y\r\nacceptreservations=Y\r\ndays=*\r\n"
          "time=12:00:00 "
          "AM\r\ngrid_img=Y\r\nselected_img=Y\r\nlarge_img=Y\r\nuse_proxy=N\r\nproxy_addr=\r\n"
          "proxy_port=\r\nproxy_user=\r\nproxy_pwd=\r\nlink_field=\r\nlayout=0\r\ngrid_font=1\r\n");
}

TEST(OptionsCommand, SaveKeepsOtherSectionsAndUnknownKeys) {
  test_support::TempFolder home;
  // The existing file has a section before [Options], a key in another case (User), an unknown key
  // (colour), last_date, and grid_font given as $2.
  test_support::WriteAll(
      home / "db_upl.ini",
      "[Server]\r\nslot=4\r\n\r\n[Options]\r\nUser=lib1\r\ncolour=blue\r\ndays=1,3,5\r\nlast_"
      "date=7/4/2011\r\n"
      "grid_font=$2\r\n\r\n[Extra]\r\n; kept too\r\nk=v\r\n");
  const test_support::ProgramResult result = Shelvex({"options", "--home", home.Dir(), "--save"});
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_NE(result.output.find("\nUser=lib1\n"), std::string::npos);
  EXPECT_NE(result.output.find("\nUploadDays=1,3,5\n"), std::string::npos);
  EXPECT_NE(result.output.find("\nLastUpload=7/4/2011\n"), std::string::npos);
  EXPECT_NE(result.output.find("\nGridFont=2\n"), std::string::npos);
  const std::string text = test_support::ReadAll(home / "db_upl.ini");
  EXPECT_EQ(text.find("[Server]\r\nslot=4\r\n"), 0u) << text;
  // Keys already present stay in place: User keeps its case, and grid_font, read as the number 2,
  // is written back as 2. The missing keys follow, starting at ipadd.
  EXPECT_NE(
      text.find("[Options]\r\nUser=lib1\r\ncolour=blue\r\ndays=1,3,5\r\nlast_date=7/4/2011\r\n"
                "grid_font=2\r\nipadd="),
      std::string::npos)
      << text;
  // The [Extra] section after [Options] survives with its comment line.
  EXPECT_NE(text.find("[Extra]\r\n\r\n; kept too\r\nk=v\r\n"), std::string::npos) << text;
}

TEST(OptionsCommand, BadArgumentsGiveUsageAndStatus2) {
  test_support::TempFolder home;
  // No subcommand, an unknown one, --home without its value, a misspelt --save, a stray argument,
  // and a home that does not exist, for both options and upload.
  const std::vector<std::vector<std::string>> bad = {{},
                                                     {"frobnicate"},
                                                     {"options", "--home"},
                                                     {"options", "--home", home.Dir(), "--sav"},
                                                     {"options", "extra"},
                                                     {"options", "--home", home.Dir() + "nowhere"},
                                                     {"upload", "--home", home.Dir() + "nowhere"}};
  for (const auto& arguments : bad) {
    const test_support::ProgramResult result = Shelvex(arguments);
    // The last argument labels a failure; the empty list has none.
    EXPECT_EQ(result.exit_code, 2) << (arguments.empty() ? "" : arguments.back());
    EXPECT_NE(result.errors.find("usage: shelvex"), std::string::npos) << result.errors;
    EXPECT_EQ(result.output, "");
  }
}

TEST(OptionsCommand, AMissingHomeSaysSoAndMakesNothing) {
  test_support::TempFolder home;
  const test_support::ProgramResult result =
      Shelvex({"options", "--home", home.Dir() + "nowhere", "--save"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.errors.find("--home " + home.Dir() + "nowhere: no such folder"),
            std::string::npos)
      << result.errors;
  // A missing home is reported and not created, even with --save.
  EXPECT_FALSE(fs::exists(home / "nowhere"));
}

// A relative --home is the folder it names now: what is saved names it absolutely, so that cron or
// the service, starting elsewhere, find the same data folder.
TEST(OptionsCommand, ARelativeHomeIsSavedAsAnAbsoluteFolder) {
  test_support::TempFolder home;
  // From a current folder of /work, a home of /tmp/a becomes ../tmp/a.
  const std::string relative = fs::relative(home.path(), fs::current_path()).string();
  const test_support::ProgramResult result = Shelvex({"options", "--home", relative, "--save"});
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  // Both the printed and the saved data folder are the absolute home plus data/.
  EXPECT_NE(result.output.find("\nDataFolder=" + home.Dir() + "data/\n"), std::string::npos)
      << result.output;
  EXPECT_NE(
      test_support::ReadAll(home / "db_upl.ini").find("data_folder=" + home.Dir() + "data/\r\n"),
      std::string::npos);
}

TEST(OptionsCommand, HelpListsTheSubcommandsAndTheEnvironment) {
  const test_support::ProgramResult result = Shelvex({"--help"});
  EXPECT_EQ(result.exit_code, 0);
  // The help text gives each subcommand's syntax and names SHELVEX_SERVER_PORT, the variable these
  // tests use to reach a local server.
  EXPECT_NE(result.output.find("options --home DIR [--save]"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("SHELVEX_SERVER_PORT"), std::string::npos) << result.output;
  const test_support::ProgramResult version = Shelvex({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output, "shelvex (Lantern Manager) 0.1.0\n");
}

TEST(OptionsCommand, FailureGivesTheMessageAndStatus1) {
  test_support::TempFolder home;
  // The options file's place is taken by a folder, so saving cannot replace it.
  fs::create_directory(home / "db_upl.ini");
  const test_support::ProgramResult result = Shelvex({"options", "--home", home.Dir(), "--save"});
  EXPECT_EQ(result.exit_code, 1);
  // The message starts with the path of the file that could not be replaced, then a colon.
  EXPECT_NE(result.errors.find((home / "db_upl.ini").string() + ": "), std::string::npos)
      << result.errors;
}

}  // namespace
}  // namespace shelvex::cli
