#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/packaging/debian_package.h"
#include "tests/packaging/host_service.h"
#include "tests/support/host_process.h"
#include "tests/support/temp_folder.h"

namespace shelvex::packaging {
namespace {

namespace fs = std::filesystem;

// The status of scratch_root.sh when this computer cannot give it a scratch root.
constexpr int kNoScratchRoot = 125;

// A throwaway copy of this computer's root (tests/packaging/scratch_root.sh) where the package is
// installed, upgraded and purged for real, by dpkg and its own maintainer scripts. The package
// file is copied in as /mnt/NAME.
class ScratchRoot final {
 public:
  explicit ScratchRoot(const fs::path& folder) : folder_(folder) {}

  bool Available() const { return Run({"true"}).exit_code != kNoScratchRoot; }

  std::string Bring(const fs::path& file) const {
    fs::create_directories(folder_ / "share");
    fs::copy_file(file, folder_ / "share" / file.filename());
    return "/mnt/" + file.filename().string();
  }

  test_support::ProgramResult Run(const std::vector<std::string>& command) const {
    std::vector<std::string> argv = {
        std::string(SHELVEX_SOURCE_DIR) + "/tests/packaging/scratch_root.sh", folder_.string()};
    argv.insert(argv.end(), command.begin(), command.end());
    return test_support::RunProgram(argv);
  }

  // Runs `command`, which must succeed, and gives its standard output.
  std::string Ok(const std::vector<std::string>& command) const {
    const test_support::ProgramResult result = Run(command);
    EXPECT_EQ(result.exit_code, 0) << command.front() << ": " << result.output << result.errors;
    return result.output;
  }

  bool Exists(const std::string& path) const {
    return Run({"sh", "-c", "test -e \"$1\" || test -L \"$1\"", "sh", path}).exit_code == 0;
  }

 private:
  fs::path folder_;
};

std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(line.substr(0, line.find('\n')));
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

const std::string kWantedLink = std::string("/etc/systemd/system/multi-user.target.wants/") +
                                fs::path(kHostUnit).filename().string();
const std::string kUnitOverride =
    std::string("/etc/systemd/system/") + fs::path(kHostUnit).filename().string();

class HostPackageInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!root_.Available()) {
      GTEST_SKIP() << "no scratch root here: it needs root, mount and network namespaces and "
                      "overlayfs";
    }
    const fs::path built = BuildPackage(build_folder_, kHostConfig);
    ASSERT_FALSE(built.empty());
    package_ = root_.Bring(built);
  }

  test_support::TempFolder build_folder_;
  test_support::TempFolder root_folder_;
  ScratchRoot root_{root_folder_.path()};
  std::string package_;
};

// Installing makes the user and its private store and enables the service; the administrator's
// settings, accounts and choice to disable the service outlive an upgrade; removing keeps the
// store and the settings; purging takes everything away, the user too.
TEST_F(HostPackageInstall, SetsUpUserStoreAndServiceKeepsThemOverUpgradesAndPurgeRemovesThem) {
  root_.Ok({"dpkg", "--install", package_});

  const std::vector<std::string> user = Fields(root_.Ok({"getent", "passwd", kHostUser}), ':');
  ASSERT_EQ(user.size(), 7u);
  EXPECT_LT(std::stoi(user[2]), 1000) << "not a system user";
  EXPECT_EQ(user[5], kHostStore);
  EXPECT_EQ(user[6], "/usr/sbin/nologin");
  const std::vector<std::string> group = Fields(root_.Ok({"getent", "group", kHostUser}), ':');
  ASSERT_GE(group.size(), 3u);
  EXPECT_EQ(group[2], user[3]) << "the user's own group";
  EXPECT_EQ(root_.Ok({"stat", "-c", "%U:%G %a", kHostStore}),
            std::string(kHostUser) + ":" + kHostUser + " 700\n");
  EXPECT_EQ(root_.Ok({"readlink", kWantedLink}), std::string(kHostUnit) + "\n");
  EXPECT_NE(root_.Ok({"dpkg-query", "--show", "--showformat=${Conffiles}", kHostPackage})
                .find(std::string(" ") + kHostSettings + " "),
            std::string::npos);
  // systemd's own check of the installed unit: its program exists, every setting is understood.
  const test_support::ProgramResult verify = root_.Run({"systemd-analyze", "verify", kHostUnit});
  EXPECT_EQ(verify.exit_code, 0) << verify.errors;
  EXPECT_EQ(verify.errors, "");

  // The administrator's work: an account, other settings, the service switched off.
  root_.Ok({"runuser", "-u", kHostUser, "--", kHostProgram, "add-account", "--root", kHostStore,
            "--user", "Hillside", "--password", "pw"});
  const std::string account = std::string(kHostStore) + "/accounts/Hillside/account.ini";
  ASSERT_TRUE(root_.Exists(account));
  const std::string edited = "OPTIONS=\"--site-port 8733\"";
  root_.Ok({"sh", "-c", "echo \"$1\" >> \"$2\"", "sh", edited, kHostSettings});
  root_.Ok({"systemctl", "disable", fs::path(kHostUnit).filename().string()});

  root_.Ok({"dpkg", "--install", package_});
  EXPECT_NE(root_.Ok({"cat", kHostSettings}).find(edited), std::string::npos);
  EXPECT_FALSE(root_.Exists(kWantedLink)) << "an upgrade enabled a service switched off";
  EXPECT_TRUE(root_.Exists(account));

  root_.Ok({"dpkg", "--remove", kHostPackage});
  EXPECT_FALSE(root_.Exists(kHostProgram));
  EXPECT_EQ(root_.Ok({"readlink", kUnitOverride}), "/dev/null\n") << "the unit is masked";
  EXPECT_TRUE(root_.Exists(account));
  EXPECT_TRUE(root_.Exists(kHostSettings));
  EXPECT_EQ(root_.Run({"getent", "passwd", kHostUser}).exit_code, 0);

  root_.Ok({"dpkg", "--purge", kHostPackage});
  for (const std::string& path :
       {std::string(kHostStore), std::string(kHostSettings), kUnitOverride, kWantedLink}) {
    EXPECT_FALSE(root_.Exists(path)) << path;
  }
  EXPECT_EQ(root_.Run({"getent", "passwd", kHostUser}).exit_code, 2) << "the user is left";
  EXPECT_EQ(root_.Run({"getent", "group", kHostUser}).exit_code, 2) << "the group is left";
}

// dpkg --root installs into another system's folder and runs the scripts here with DPKG_ROOT set:
// they must neither make nor delete users of this system, whose own server and accounts stay.
TEST_F(HostPackageInstall, InstallIntoAnotherRootLeavesThisSystemsUserAndStoreAlone) {
  root_.Ok({"dpkg", "--install", package_});
  root_.Ok({"runuser", "-u", kHostUser, "--", kHostProgram, "add-account", "--root", kHostStore,
            "--user", "Hillside", "--password", "pw"});
  const std::string passwd = root_.Ok({"getent", "passwd", kHostUser});

  const std::string other = "/srv/other";
  root_.Ok({"sh", "-c",
            "mkdir -p \"$1/var/lib/dpkg/info\" \"$1/var/lib/dpkg/updates\" && "
            "touch \"$1/var/lib/dpkg/status\"",
            "sh", other});
  // An empty system, so its dependencies are missing.
  const std::vector<std::string> dpkg = {"dpkg", "--root=" + other, "--force-script-chrootless",
                                         "--force-depends"};
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), dpkg.begin(), dpkg.end());
    return args;
  };
  root_.Ok(with({"--install", package_}));
  EXPECT_TRUE(root_.Exists(other + kHostProgram));
  EXPECT_TRUE(root_.Exists(other + kWantedLink));
  EXPECT_FALSE(root_.Exists(other + kHostStore)) << "a store for a user that system lacks";
  root_.Ok(with({"--purge", kHostPackage}));
  EXPECT_FALSE(root_.Exists(other + kHostProgram));

  EXPECT_EQ(root_.Ok({"getent", "passwd", kHostUser}), passwd);
  EXPECT_TRUE(root_.Exists(std::string(kHostStore) + "/accounts/Hillside/account.ini"));
}

// Starts the command of `unit` as systemd would (its user and group, its ambient capability
// alone, its umask, its environment file) in the background, waits for the site to listen, runs
// the requests, stops the server with SIGTERM and prints its exit status.
constexpr char kServiceRun[] = R"(
"$@" >/tmp/service.out 2>/tmp/service.err &
server=$!
tries=0
until grep -q '^site listening' /tmp/service.out; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ] || ! kill -0 $server 2>/dev/null; then break; fi
  sleep 0.1
done
cat /tmp/service.out
python3 - <<'REQUESTS'
import urllib.error, urllib.request
print(urllib.request.urlopen("http://127.0.0.1:731/dar2ar.dll/cmd?user=Hillside&cmd=status").read().decode())
try:
    print("site", urllib.request.urlopen("http://127.0.0.1:733/?user=Hillside").status)
except urllib.error.HTTPError as error:
    print("site", error.code)
REQUESTS
kill -TERM $server
wait $server
echo "stopped with $?"
cat /tmp/service.err >&2
)";

std::vector<std::string> ServiceCommand(const UnitSettings& unit,
                                        const std::map<std::string, std::string>& environment) {
  std::string capability = unit.at("AmbientCapabilities").at(0);
  capability = capability.substr(capability.find('_') + 1);
  for (char& c : capability) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<std::string> command = {"setpriv",
                                      "--reuid=" + unit.at("User").at(0),
                                      "--regid=" + unit.at("Group").at(0),
                                      "--init-groups",
                                      "--inh-caps=-all,+" + capability,
                                      "--ambient-caps=-all,+" + capability,
                                      "--bounding-set=-all,+" + capability,
                                      "--no-new-privs",
                                      "sh",
                                      "-c",
                                      "umask \"$0\" && exec \"$@\"",
                                      unit.at("UMask").at(0)};
  for (const std::string& word : ExpandCommandLine(unit.at("ExecStart").at(0), environment)) {
    command.push_back(word);
  }
  return command;
}

// With the settings the package ships, the service's command listens on the endpoint's port 731
// on loopback only and on the site's port 733 everywhere, as the unprivileged user, and answers
// for the account the administrator made.
TEST_F(HostPackageInstall, ServiceAnswersOnPorts731And733AsItsOwnUser) {
  root_.Ok({"dpkg", "--install", package_});
  root_.Ok({"runuser", "-u", kHostUser, "--", kHostProgram, "add-account", "--root", kHostStore,
            "--user", "Hillside", "--password", "pw"});

  const UnitSettings unit = ReadUnitSettings(root_.Ok({"cat", kHostUnit}));
  for (const char* key :
       {"User", "Group", "AmbientCapabilities", "UMask", "EnvironmentFile", "ExecStart"}) {
    ASSERT_EQ(unit.count(key), 1u) << key << " missing from the unit";
  }
  ASSERT_EQ(unit.at("EnvironmentFile").at(0), std::string("-") + kHostSettings);
  const std::vector<std::string> service =
      ServiceCommand(unit, ReadEnvironmentFile(root_.Ok({"cat", kHostSettings})));
  std::vector<std::string> command = {"sh", "-c", kServiceRun, "sh"};
  command.insert(command.end(), service.begin(), service.end());
  const test_support::ProgramResult run = root_.Run(command);

  EXPECT_EQ(run.exit_code, 0) << run.errors;
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 5u) << run.output << run.errors;
  EXPECT_EQ(lines[0], "listening on 127.0.0.1:731");
  EXPECT_EQ(lines[1], "site listening on 0.0.0.0:733");
  EXPECT_EQ(lines[2], "Hillside~Yes;1;0;0;Never;Never;");
  // Whatever the site says of an account without a catalogue, it answers.
  EXPECT_TRUE(std::regex_match(lines[3], std::regex("site [2-5][0-9][0-9]"))) << lines[3];
  EXPECT_EQ(lines[4], "stopped with 0") << run.errors;
}

}  // namespace
}  // namespace shelvex::packaging
