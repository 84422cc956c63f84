#include "tests/packaging/debian_package.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/packaging/installed_files.h"
#include "tests/support/host_process.h"
#include "tests/support/temp_folder.h"

namespace shelvex::packaging {
namespace {

namespace fs = std::filesystem;

TEST(DebianPackage, InfoNamesThePackageItsScriptsAndRuntimeDependencies) {
  test_support::TempFolder folder;
  const fs::path package = BuildPackage(folder, kClientConfig);
  ASSERT_FALSE(package.empty());
  const std::string info = DpkgDeb({"--info", package.string()});

  EXPECT_EQ(ControlField(info, "Package"), "lantern-manager");
  EXPECT_EQ(ControlField(info, "Version"), SHELVEX_VERSION);
  EXPECT_NE(ControlField(info, "Maintainer"), "");
  EXPECT_EQ(ControlField(info, "Description"),
            "publishes a library catalogue to a hosted web library");

  // The libraries the programs load, as Debian 12 names their packages; adduser for the group.
  std::vector<std::string> needed = {"adduser", "libzip4", "libcurl4", "libicu72", "libsimpleini1"};
  if (Installs("shelvexserv") || Installs("shelvexapp")) needed.push_back("libsystemd0");
  if (Installs("shelvexapp")) needed.push_back("libqt6widgets6");
  const std::set<std::string> depends = PackageNames(ControlField(info, "Depends"));
  for (const std::string& name : needed) {
    EXPECT_TRUE(depends.count(name))
        << name << " missing from Depends: " << ControlField(info, "Depends");
  }

  // No conffiles, since nothing the librarian edits is shipped.
  EXPECT_EQ(ControlMembers(info),
            (std::set<std::string>{"control", "md5sums", "postinst", "prerm"}))
      << info;
}

// Exactly the programs, the empty data folder and the menu entry with its icons; nothing of a
// librarian's (options, lists, password files, logs) and not the hosting server, which has a
// package of its own.
TEST(DebianPackage, ContentsAreTheProgramFolderAndTheMenuEntry) {
  test_support::TempFolder folder;
  const fs::path package = BuildPackage(folder, kClientConfig);
  ASSERT_FALSE(package.empty());

  const std::string program_folder = std::string(".") + SHELVEX_PROGRAM_FOLDER + "/";
  std::map<std::string, PackedEntry> expected;
  auto add_with_parents = [&](const std::string& path, const std::string& mode) {
    AddWithParents(expected, path, mode);
  };
  for (const std::string& program : InstalledPrograms()) {
    add_with_parents(program_folder + program, "-rwxr-xr-x");
  }
  add_with_parents(program_folder + "data/", "drwxr-xr-x");
  if (Installs("shelvexapp")) {
    add_with_parents(std::string("./usr/share/") + kDesktopEntry, "-rw-r--r--");
    for (const std::string& icon : IconFiles())
      add_with_parents("./usr/share/" + icon, "-rw-r--r--");
  }
  EXPECT_EQ(PackedContents(package), expected);
}

TEST(DebianPackage, MenuEntryStartsTheInstalledManager) {
  if (!Installs("shelvexapp")) GTEST_SKIP() << "this build has no shelvexapp";
  test_support::TempFolder folder;
  const fs::path package = BuildPackage(folder, kClientConfig);
  ASSERT_FALSE(package.empty());
  DpkgDeb({"--extract", package.string(), (folder / "root").string()});

  const std::string entry =
      test_support::ReadAll(folder / "root" / "usr" / "share" / kDesktopEntry);
  for (const std::string& line :
       {std::string("Name=Lantern Manager"),
        "Exec=" + std::string(SHELVEX_PROGRAM_FOLDER) + "/shelvexapp",
        std::string("Icon=lantern-manager"), std::string("Categories=Office;")}) {
    EXPECT_NE(entry.find("\n" + line + "\n"), std::string::npos) << line << " in\n" << entry;
  }
  // The installed manager needs no library of its own folder.
  const test_support::ProgramResult dynamic = test_support::RunProgram(
      {"readelf", "--dynamic",
       (folder / "root" / fs::path(SHELVEX_PROGRAM_FOLDER).relative_path() / "shelvexapp")
           .string()});
  ASSERT_EQ(dynamic.exit_code, 0) << dynamic.errors;
  EXPECT_EQ(dynamic.output.find("RUNPATH"), std::string::npos) << dynamic.output;
  EXPECT_EQ(dynamic.output.find("RPATH"), std::string::npos) << dynamic.output;
}

// Installing, upgrading or removing the package switches no scheduled uploads on: the only
// systemctl requests in its scripts ask for the state, restart a service that already runs, or stop
// it on removal. The scripts are also valid shell.
TEST(DebianPackage, MaintainerScriptsNeverEnableOrStartTheService) {
  test_support::TempFolder folder;
  const fs::path package = BuildPackage(folder, kClientConfig);
  ASSERT_FALSE(package.empty());
  const fs::path control = folder / "control";
  DpkgDeb({"--control", package.string(), control.string()});

  const std::set<std::string> allowed = {"is-active", "try-restart", "stop"};
  for (const char* script : {"postinst", "prerm"}) {
    const std::string text = test_support::ReadAll(control / script);
    const test_support::ProgramResult syntax =
        test_support::RunProgram({"sh", "-n", (control / script).string()});
    EXPECT_EQ(syntax.exit_code, 0) << script << ": " << syntax.errors;
    EXPECT_EQ(text.find("_inst.bat"), std::string::npos) << script;
    EXPECT_EQ(text.find("-install"), std::string::npos) << script;

    std::istringstream words(text);
    for (std::string word; words >> word;) {
      if (word != "systemctl") continue;
      std::string verb;
      while (words >> verb && verb.front() == '-') {
      }
      EXPECT_TRUE(allowed.count(verb)) << script << ": systemctl " << verb;
    }
  }
}

}  // namespace
}  // namespace shelvex::packaging
