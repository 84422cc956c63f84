#pragma once

// The conversion run's tests share this: a program folder with the sample library, its options and
// field lists, and a stand-in server holding the account lib1 (data password "data-pw"); helpers to
// read the log, the files the server kept and the entries of an archive.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/data_module.h"
#include "platform/date_time.h"
#include "tests/support/host_process.h"
#include "tests/support/sample_library.h"
#include "tests/support/temp_folder.h"

namespace shelvex::engine {

namespace fs = std::filesystem;

inline constexpr char kStart[] = "====== Start: 3/14/2024 2:05:09 PM";
inline constexpr char kEnd[] = "====== End: 3/14/2024 2:05:09 PM";

inline std::vector<std::string> Lines(const std::string& text) {
  return shelvex::test_support::CrLfLines(text);
}

// A program folder with the sample library, its options and field lists, and a stand-in server
// holding the account lib1 (data password "data-pw"). The borrowers table is patron.dbf, whose name
// gives it no other role.
class ConversionRun : public ::testing::Test {
 protected:
  ConversionRun() {
    test_support::WriteSampleLibrary(home_ / "data");
    Host({"add-account", "--user", "lib1", "--password", "data-pw"});
    Host({"add-reservation", "--user", "lib1", "--line", "42;7;3/14/2024"});
    module_.Init(home_.Dir());
    module_.IPAdd = "127.0.0.1";
    module_.User = "lib1";
    module_.SaveOptions(false);
    test_support::WriteAll(home_ / "columns.txt", "TITLE\r\nAUTHOR\r\n");
    test_support::WriteAll(home_ / "keyflds.txt", "TITLE\r\n");
    module_.Pass = "data-pw";
    module_.IsLoggingOn = true;
    module_.SetClock(
        [] { return platform::EncodeDate(2024, 3, 14) + platform::EncodeTime(14, 5, 9, 0); });
    module_.UpdateStatusProc = [this](const std::string& text) { statuses_.push_back(text); };
  }
  ~ConversionRun() override { ::unsetenv("SHELVEX_SERVER_PORT"); }

  void Host(std::vector<std::string> args) {
    args.insert(args.begin() + 1, {"--root", root_.path().string()});
    const test_support::ProgramResult result = test_support::RunHost(args);
    ASSERT_EQ(result.exit_code, 0) << result.errors;
  }
  void Serve(std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(),
                 {"--root", root_.path().string(), "--keep-requests", kept().string()});
    host_.emplace(extra);
    UsePort(host_->port());
  }
  void UsePort(int port) { ::setenv("SHELVEX_SERVER_PORT", std::to_string(port).c_str(), 1); }

  fs::path kept() const { return root_ / "kept"; }
  fs::path served() const { return root_ / "accounts" / "lib1" / "files"; }
  std::vector<std::string> Log() const { return Lines(test_support::ReadAll(home_ / "2024.txt")); }
  std::vector<std::string> FilesIn(const fs::path& folder) const {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The entry names of an archive the server received, read with the data password.
  std::vector<std::string> EntriesOf(const fs::path& archive) const {
    const test_support::ProgramResult result = test_support::RunProgram(
        {"python3", "-c",
         "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
         "for i in z.infolist():\n    z.read(i, pwd=b'data-pw')\n    print(i.filename)",
         archive.string()});
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t end; (end = result.output.find('\n', start)) != std::string::npos;
         start = end + 1) {
      names.push_back(result.output.substr(start, end - start));
    }
    return names;
  }

  test_support::TempFolder root_;
  test_support::TempFolder home_;
  TDataModule2 module_;
  std::vector<std::string> statuses_;
  std::optional<test_support::HostProcess> host_;
};

inline const std::vector<std::string> kConverting = {
    "Converting file to XML: book.dbf", "Converting file to XML: bookr.dbf",
    "Converting file to XML: bookz.dbf", "Converting file to XML: fines.dbf",
    "Converting file to XML: patron.dbf"};

inline std::vector<std::string> Joined(std::vector<std::string> first,
                                       const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace shelvex::engine
