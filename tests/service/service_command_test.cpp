// The command-line paths of shelvexserv: INSTALL and UNINSTALL against a unit folder of the test's
// own (SHELVEX_SYSTEMD_DIR), whose presence also keeps systemd out of it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/host_process.h"
#include "tests/support/temp_folder.h"

namespace shelvex::service {
namespace {

namespace fs = std::filesystem;

// SHELVEX_SERVICE_PROGRAM names the built service program, and the install tests expect this path
// in ExecStart.
const fs::path kProgram = SHELVEX_SERVICE_PROGRAM;

constexpr char kInstalled[] = "Service installed successfully\n";
constexpr char kUninstalled[] = "Service uninstalled successfully\n";
// The failure texts carry the errno of the failed call and its message: 17 with "File exists" when
// the unit is already there, and 2 with "No such file or directory" below when it is missing.
constexpr char kAlreadyInstalled[] =
    "Service \"LanternMgr\" failed to install with error: \"System Error.  Code: 17.\r\n"
    "File exists\"\n";
constexpr char kNotInstalled[] =
    "Service \"LanternMgr\" failed to uninstall with error: \"System Error.  Code: 2.\r\n"
    "No such file or directory\"\n";

// Builds the whole unit file that install must write, byte for byte; only the ExecStart command
// differs between tests.
std::string ExpectedUnit(const std::string& exec_start) {
  return "# Written by shelvexserv -install; shelvexserv -uninstall removes it.\n"
         "[Unit]\n"
         "Description=LanternMgr\n"
         "Wants=network-online.target\n"
         "After=network-online.target\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "ExecStart=" +
         exec_start +
         "\n"
         "Restart=on-failure\n"
         "TimeoutStopSec=10\n"
         "UMask=0002\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

class ServiceCommand : public ::testing::Test {
 protected:
  test_support::ProgramResult Run(const std::vector<std::string>& args,
                                  const fs::path& program = kProgram) {
    // env sets the unit folder in the child alone, so the test process's own environment stays the
    // same between runs.
    std::vector<std::string> argv{"env", "SHELVEX_SYSTEMD_DIR=" + units_.path().string(),
                                  program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::RunProgram(argv);
  }
  fs::path UnitFile() const { return units_ / "Bookferry.service"; }

  test_support::TempFolder units_;
};

TEST_F(ServiceCommand, InstallWritesTheUnitForThisProgramAndItsFolder) {
  const test_support::ProgramResult result = Run({"-install"});

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, kInstalled);
  EXPECT_EQ(result.errors, "");
  // With no --home given, install uses the program's own folder and appends a trailing slash to
  // it.
  const std::string folder = kProgram.parent_path().string();
  EXPECT_EQ(test_support::ReadAll(UnitFile()),
            ExpectedUnit(kProgram.string() + " --home " + folder + "/"));
}

TEST_F(ServiceCommand, SwitchesGiveTheTextsAndStatusesOfEachPath) {
  // A step lists the switches, then the exit status, standard output and standard error expected,
  // and whether the unit file exists afterwards. Silent runs print nothing on standard output, but
  // a failure still reaches standard error with status 1.
  struct Step {
    std::vector<std::string> args;
    int exit_code;
    std::string output;
    std::string errors;
    bool installed_after;
  };
  struct Case {
    const char* label;
    std::vector<Step> steps;
  };
  // In the "install wins" case the last step passes /uninstall before -INSTALL and still installs,
  // so the order of the switches doesn't pick the action; other arguments such as --home and
  // --tick-ms may surround them.
  const Case cases[] = {
      {"install, then uninstall",
       {{{"-install"}, 0, kInstalled, "", true}, {{"-uninstall"}, 0, kUninstalled, "", false}}},
      {"silent, in mixed case with either prefix",
       {{{"/INSTALL", "-Silent"}, 0, "", "", true}, {{"-sIlEnT", "/UnInstall"}, 0, "", "", false}}},
      {"installed twice",
       {{{"-install"}, 0, kInstalled, "", true},
        {{"/install", "/silent"}, 1, "", kAlreadyInstalled, true}}},
      {"uninstalled when missing", {{{"-uninstall"}, 1, "", kNotInstalled, false}}},
      {"install wins over uninstall",
       {{{"-install"}, 0, kInstalled, "", true},
        {{"-uninstall"}, 0, kUninstalled, "", false},
        {{"/uninstall", "-INSTALL"}, 0, kInstalled, "", true}}},
      {"switches among other arguments",
       {{{"--home", "/srv/lantern", "-install", "--tick-ms", "5"}, 0, kInstalled, "", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // All cases share the fixture's folder, so each one starts with no unit; remove does nothing
    // when the file is already gone.
    fs::remove(UnitFile());
    for (const Step& step : c.steps) {
      SCOPED_TRACE(::testing::PrintToString(step.args));
      const test_support::ProgramResult result = Run(step.args);
      EXPECT_EQ(result.exit_code, step.exit_code);
      EXPECT_EQ(result.output, step.output);
      EXPECT_EQ(result.errors, step.errors);
      EXPECT_EQ(fs::exists(UnitFile()), step.installed_after);
    }
  }
}

TEST_F(ServiceCommand, AFailedSecondInstallKeepsTheFirstUnit) {
  ASSERT_EQ(Run({"-install", "--home", "/srv/first"}).exit_code, 0);
  const std::string first = test_support::ReadAll(UnitFile());

  // The second install fails with status 1 because the unit exists, and the file must still name
  // the first folder, with the slash that install appends.
  EXPECT_EQ(Run({"-install", "--home", "/srv/second"}).exit_code, 1);
  EXPECT_EQ(test_support::ReadAll(UnitFile()), first);
  EXPECT_THAT(first, testing::HasSubstr(" --home /srv/first/\n"));
}

TEST_F(ServiceCommand, PathsWithBlanksAndSpecifiersReachSystemdUnchanged) {
  // systemd splits ExecStart= at blanks and expands "%" and "$" in it.
  test_support::TempFolder programs;
  const fs::path folder = programs / "my lib 100%$x";
  fs::create_directory(folder);
  fs::copy_file(kProgram, folder / "shelvexserv");

  const test_support::ProgramResult result = Run({"-install"}, folder / "shelvexserv");

  ASSERT_EQ(result.exit_code, 0) << result.errors;
  // The folder is written inside double quotes because of its blanks, and each percent and dollar
  // sign is doubled so that systemd reads them literally: "my lib 100%$x" becomes "my lib
  // 100%%$$x".
  const std::string quoted = "\"" + programs.path().string() + "/my lib 100%%$$x";
  EXPECT_EQ(test_support::ReadAll(UnitFile()),
            ExpectedUnit(quoted + "/shelvexserv\" --home " + quoted + "/\""));
}

TEST_F(ServiceCommand, AnUnusableUnitFolderIsAnInstallFailure) {
  // Without the unit folder the unit file can't be created, so install fails with errno 2 and exit
  // status 1.
  fs::remove(units_.path());

  const test_support::ProgramResult result = Run({"-install"});

  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.errors,
            "Service \"LanternMgr\" failed to install with error: \"System Error.  Code: 2.\r\n"
            "No such file or directory\"\n");
  fs::create_directory(units_.path());
}

TEST_F(ServiceCommand, WrongUsageIsExplainedAndHelpNamesEverySwitch) {
  const test_support::ProgramResult wrong = Run({"--frobnicate"});
  // Usage errors end with status 2, apart from the status 1 of a failed install or uninstall;
  // --tick-ms must be at least 1, so 0 is refused.
  EXPECT_EQ(wrong.exit_code, 2);
  EXPECT_THAT(wrong.errors, testing::HasSubstr("unknown argument: --frobnicate"));
  const test_support::ProgramResult bad_tick = Run({"--tick-ms", "0"});
  EXPECT_EQ(bad_tick.exit_code, 2);
  EXPECT_THAT(bad_tick.errors, testing::HasSubstr("--tick-ms: expected a whole number from 1"));

  const test_support::ProgramResult help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // Matching is by substring, so INSTALL is also found inside UNINSTALL; each name still has to
  // appear somewhere in the help output.
  for (const char* name : {"INSTALL", "UNINSTALL", "SILENT", "--home", "--start-delay-ms",
                           "--tick-ms", "--random-delay-minutes", "--version",
                           "SHELVEX_SYSTEMD_DIR", "SHELVEX_SERVER_PORT", "SHELVEX_FAKE_NOW"}) {
    EXPECT_THAT(help.output, testing::HasSubstr(name));
  }
  const test_support::ProgramResult version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output, "shelvexserv (Lantern Manager) 0.1.0\n");
}

TEST_F(ServiceCommand, TheScriptsBesideTheProgramInstallAndUninstallIt) {
  if (::geteuid() != 0) {
    GTEST_SKIP()
        << "the scripts ask for administrator rights (pkexec or sudo) when not run as root";
  }
  // Beside the service, and the copies beside the manager in the build tree ("Start Auto Uploads"
  // run from there), which find the service in its own folder.
  for (const fs::path folder :
       {kProgram.parent_path(), kProgram.parent_path().parent_path() / "manager"}) {
    SCOPED_TRACE(folder.string());
    ASSERT_TRUE(fs::exists(folder / "_inst.bat"));
    // The scripts run through env like the program in Run, so they install into the test's own
    // unit folder and not the system's.
    const test_support::ProgramResult installed = test_support::RunProgram(
        {"env", "SHELVEX_SYSTEMD_DIR=" + units_.path().string(), (folder / "_inst.bat").string()});
    ASSERT_EQ(installed.exit_code, 0) << installed.errors;
    EXPECT_EQ(installed.output, "") << "the program runs silent";
    EXPECT_THAT(test_support::ReadAll(UnitFile()),
                testing::HasSubstr("ExecStart=" + kProgram.string() + " --home "));

    const test_support::ProgramResult uninstalled =
        test_support::RunProgram({"env", "SHELVEX_SYSTEMD_DIR=" + units_.path().string(),
                                  (folder / "_uninst.bat").string()});
    ASSERT_EQ(uninstalled.exit_code, 0) << uninstalled.errors;
    // Uninstall removes the unit, so the next folder's install starts from none; a leftover unit
    // would make it fail with "File exists".
    EXPECT_FALSE(fs::exists(UnitFile()));
  }
}

}  // namespace
}  // namespace shelvex::service
