#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/packaging/debian_package.h"
#include "tests/packaging/host_service.h"
#include "tests/support/host_process.h"
#include "tests/support/temp_folder.h"

namespace shelvex::packaging {
namespace {

namespace fs = std::filesystem;

TEST(HostPackage, InfoNamesThePackageItsSettingsFileAndScripts) {
  test_support::TempFolder folder;
  const fs::path package = BuildPackage(folder, kHostConfig);
  ASSERT_FALSE(package.empty());
  const std::string info = DpkgDeb({"--info", package.string()});

  EXPECT_EQ(ControlField(info, "Package"), kHostPackage);
  EXPECT_EQ(ControlField(info, "Version"), SHELVEX_VERSION);
  EXPECT_EQ(ControlField(info, "Description"),
            "hosting server for Lantern Manager's web libraries");
  const std::set<std::string> depends = PackageNames(ControlField(info, "Depends"));
  for (const char* name : {"adduser", "libc6", "libzip4"}) {
    EXPECT_TRUE(depends.count(name))
        << name << " missing from Depends: " << ControlField(info, "Depends");
  }
  EXPECT_EQ(ControlField(info, "Recommends"), "systemd");

  EXPECT_EQ(ControlMembers(info), (std::set<std::string>{"control", "md5sums", "conffiles",
                                                         "postinst", "prerm", "postrm"}))
      << info;
  // The settings are the administrator's: an upgrade keeps an edited file.
  DpkgDeb({"--control", package.string(), (folder / "control").string()});
  EXPECT_EQ(test_support::ReadAll(folder / "control" / "conffiles"),
            std::string(kHostSettings) + "\n");
  for (const char* script : {"postinst", "prerm", "postrm"}) {
    const test_support::ProgramResult syntax =
        test_support::RunProgram({"sh", "-n", (folder / "control" / script).string()});
    EXPECT_EQ(syntax.exit_code, 0) << script << ": " << syntax.errors;
  }
}

// The server, its unit and its settings; no store (the postinst makes it for the service's user)
// and nothing of the client's program folder.
TEST(HostPackage, ContentsAreTheServerItsUnitAndItsSettings) {
  test_support::TempFolder folder;
  const fs::path package = BuildPackage(folder, kHostConfig);
  ASSERT_FALSE(package.empty());

  std::map<std::string, PackedEntry> expected;
  AddWithParents(expected, std::string(".") + kHostProgram, "-rwxr-xr-x");
  AddWithParents(expected, std::string(".") + kHostUnit, "-rw-r--r--");
  AddWithParents(expected, std::string(".") + kHostSettings, "-rw-r--r--");
  EXPECT_EQ(PackedContents(package), expected);
}

// The unit runs the installed server on the package's store as its own user, in the journal, with
// the one capability it needs and the system kept out of its reach.
TEST(HostPackage, UnitRunsTheServerConfinedWithOnlyTheCapabilityToBindItsPorts) {
  test_support::TempFolder folder;
  const fs::path package = BuildPackage(folder, kHostConfig);
  ASSERT_FALSE(package.empty());
  const fs::path root = folder / "root";
  DpkgDeb({"--extract", package.string(), root.string()});
  const fs::path unit = root / fs::path(kHostUnit).relative_path();
  UnitSettings settings = ReadUnitSettings(test_support::ReadAll(unit));

  const std::map<std::string, std::vector<std::string>> expected = {
      {"User", {kHostUser}},
      {"Group", {kHostUser}},
      {"EnvironmentFile", {std::string("-") + kHostSettings}},
      {"StateDirectory", {"lantern-host"}},
      {"StateDirectoryMode", {"0700"}},
      {"UMask", {"0077"}},
      {"AmbientCapabilities", {"CAP_NET_BIND_SERVICE"}},
      {"CapabilityBoundingSet", {"CAP_NET_BIND_SERVICE"}},
      {"NoNewPrivileges", {"yes"}},
      {"ProtectSystem", {"strict"}},
      {"ProtectHome", {"yes"}},
      {"PrivateTmp", {"yes"}},
      {"ReadWritePaths", {kHostStore}},
      {"WantedBy", {"multi-user.target"}},
  };
  for (const auto& [key, values] : expected) {
    EXPECT_EQ(settings[key], values) << key;
  }
  ASSERT_EQ(settings["ExecStart"].size(), 1u);
  EXPECT_EQ(settings["ExecStart"][0].rfind(
                std::string(kHostProgram) + " serve --root " + kHostStore + " ", 0),
            0u)
      << settings["ExecStart"][0];
  // Standard output and error go to the journal unless the unit says otherwise.
  EXPECT_EQ(settings.count("StandardOutput") + settings.count("StandardError"), 0u);

  // systemd's own review of the unit, offline: its exposure, 1.5 out of 10, would rise above 2.0
  // with the loss of the bounding set, the system call filter or the namespace restriction.
  const test_support::ProgramResult review = test_support::RunProgram(
      {"systemd-analyze", "security", "--offline=yes", "--threshold=20", unit.string()});
  EXPECT_EQ(review.exit_code, 0) << review.output << review.errors;
}

}  // namespace
}  // namespace shelvex::packaging
