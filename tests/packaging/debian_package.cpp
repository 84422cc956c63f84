/*
 * Helpers for packaging tests that build a Debian package with CPack and read it back through
 * dpkg-deb. A package is built into a temporary folder, and the single .deb found there is handed
 * on. The text that dpkg-deb prints is split into lines, then parsed into control fields, control
 * member names and the data entries with their modes and owners. The expected tree for that
 * comparison is built by adding paths with their parent folders. Failures are recorded with
 * ADD_FAILURE or EXPECT, so a test carries on with an empty result.
 */
#include "tests/packaging/debian_package.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/support/host_process.h"

namespace shelvex::packaging {

namespace fs = std::filesystem;

fs::path BuildPackage(const test_support::TempFolder& folder, const std::string& config) {
  // -B sends the package to the test's own folder, so the search below sees only what this run
  // made.
  const test_support::ProgramResult result = test_support::RunProgram(
      {SHELVEX_CPACK_COMMAND, "-G", "DEB", "--config",
       std::string(SHELVEX_BINARY_DIR) + "/" + config, "-B", folder.path()});
  if (result.exit_code != 0) {
    ADD_FAILURE() << "cpack failed:\n" << result.output << result.errors;
    return {};
  }
  std::vector<fs::path> packages;
  for (const auto& item : fs::directory_iterator(folder.path())) {
    if (item.path().extension() == ".deb") packages.push_back(item.path());
  }
  // Zero packages and several packages are both failures, since the caller could not tell which
  // one to check.
  if (packages.size() != 1) {
    ADD_FAILURE() << "expected one .deb, found " << packages.size() << ":\n" << result.output;
    return {};
  }
  return packages.front();
}

std::string DpkgDeb(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"dpkg-deb"};
  argv.insert(argv.end(), args.begin(), args.end());
  const test_support::ProgramResult result = test_support::RunProgram(argv);
  // args.front() names the dpkg-deb option in the failure message, so args must not be empty.
  EXPECT_EQ(result.exit_code, 0) << "dpkg-deb " << args.front() << ": " << result.errors;
  return result.output;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops each '\n'; a '\r' would stay at the end of the line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// --info indents each line of the control data by one blank.
std::string ControlField(const std::string& info, const std::string& field) {
  for (const std::string& line : Lines(info)) {
    const std::string start = " " + field + ": ";
    // rfind from position 0 tests for a prefix. The first matching line wins, and a missing field
    // gives an empty string.
    if (line.rfind(start, 0) == 0) return line.substr(start.size());
  }
  return {};
}

std::set<std::string> PackageNames(const std::string& field) {
  std::set<std::string> names;
  std::string name;
  bool in_version = false;
  // A comma is appended so the last name is flushed like the others.
  for (const char c : field + ",") {
    if (c == '(') in_version = true;
    if (c == ')') in_version = false;
    // Text inside parentheses is skipped, blanks are dropped, and ',' or '|' ends a name; the set
    // removes repeats, so "x (<< 2), x" gives just x.
    if (in_version || c == '(' || c == ')') continue;
    if (c == ',' || c == '|') {
      if (!name.empty()) names.insert(name);
      name.clear();
    } else if (c != ' ') {
      name += c;
    }
  }
  return names;
}

// The member lines read "  1279 bytes,  37 lines   *  postinst  #!/bin/sh".
std::set<std::string> ControlMembers(const std::string& info) {
  // The '*' group is optional, so the member name is always group 2, whether or not the '*'
  // appears.
  const std::regex member(R"(^\s+\d+ bytes,\s+\d+ lines\s+(\*\s+)?(\S+))");
  std::set<std::string> members;
  for (const std::string& line : Lines(info)) {
    std::smatch match;
    if (std::regex_search(line, match, member)) members.insert(match[2]);
  }
  return members;
}

std::ostream& operator<<(std::ostream& out, const PackedEntry& entry) {
  return out << entry.mode << " " << entry.owner;
}

std::map<std::string, PackedEntry> PackedContents(const fs::path& package) {
  std::map<std::string, PackedEntry> contents;
  for (const std::string& line : Lines(DpkgDeb({"--contents", package.string()}))) {
    std::istringstream words(line);
    std::string mode, owner, size, date, time, path;
    // Each line must split into six blank-separated words ending with the path; a shorter line
    // fails the test and is skipped.
    if (!(words >> mode >> owner >> size >> date >> time >> path)) {
      ADD_FAILURE() << "dpkg-deb --contents: unexpected line " << line;
      continue;
    }
    // Paths are kept as dpkg-deb prints them, such as "./usr/sbin/"; a later line with the same
    // path replaces the earlier one.
    contents[path] = {mode, owner};
  }
  return contents;
}

void AddWithParents(std::map<std::string, PackedEntry>& tree, const std::string& path,
                    const std::string& mode) {
  tree[path] = {mode, "root/root"};
  // The search starts at size()-2 so a folder's trailing slash is passed over, and it stops at the
  // slash at index 1 in "./". For "./a/b/file" it adds "./a/b/" and "./a/", but not "./".
  for (auto slash = path.rfind('/', path.size() - 2); slash != 1 && slash != std::string::npos;
       slash = path.rfind('/', slash - 1)) {
    // emplace keeps an entry that is already there, so a parent added earlier with its own mode
    // keeps it, while the path itself is always overwritten.
    tree.emplace(path.substr(0, slash + 1), PackedEntry{"drwxr-xr-x", "root/root"});
  }
}

}  // namespace shelvex::packaging
