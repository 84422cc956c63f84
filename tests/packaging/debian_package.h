#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace shelvex::packaging {

// The CPack configurations of this build folder: the client's package and the hosting server's.
inline constexpr char kClientConfig[] = "CPackConfig.cmake";
inline constexpr char kHostConfig[] = "CPackHostConfig.cmake";

// Builds the package of `config` (a file in this build folder) with CPack into `folder` and
// returns its path; an empty path, with a test failure, when CPack fails or makes other than one
// package.
std::filesystem::path BuildPackage(const test_support::TempFolder& folder,
                                   const std::string& config);

// Runs dpkg-deb with `args` and gives its output; a failure of dpkg-deb fails the test.
std::string DpkgDeb(const std::vector<std::string>& args);

std::vector<std::string> Lines(const std::string& text);

// The value of "Field: value" in the control data that `dpkg-deb --info` prints.
std::string ControlField(const std::string& info, const std::string& field);

// The package names of a dependency field, without versions: "libc6 (>= 2.34), a | b" gives
// libc6, a and b.
std::set<std::string> PackageNames(const std::string& field);

// The names of the control members that `dpkg-deb --info` lists (control, md5sums, postinst ...).
std::set<std::string> ControlMembers(const std::string& info);

// One entry of the package's data as `dpkg-deb --contents` shows it.
struct PackedEntry {
  std::string mode;   // "-rwxr-xr-x"
  std::string owner;  // "root/root"
  bool operator==(const PackedEntry& other) const = default;
};
std::ostream& operator<<(std::ostream& out, const PackedEntry& entry);

// Every entry of the package's data by path ("./usr/sbin/", "./usr/sbin/shelvexhost").
std::map<std::string, PackedEntry> PackedContents(const std::filesystem::path& package);

// Adds `path` ("./a/b/file", or "./a/b/" for a folder) with `mode`, owned by root, and each of
// its parent folders as drwxr-xr-x root/root: what a package holding it lists.
void AddWithParents(std::map<std::string, PackedEntry>& tree, const std::string& path,
                    const std::string& mode);

}  // namespace shelvex::packaging
