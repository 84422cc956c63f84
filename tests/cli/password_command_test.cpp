#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/host_process.h"
#include "tests/support/temp_folder.h"

namespace shelvex::cli {
namespace {

namespace fs = std::filesystem;

// `shelvex data-password --home HOME` with `input` on its standard input.
test_support::ProgramResult StorePassword(const test_support::TempFolder& home,
                                          const std::string& input) {
  return test_support::RunProgram({"sh", "-c",
                                   "printf '%s' \"$1\" | \"$2\" data-password --home \"$3\"", "sh",
                                   input, SHELVEX_CLI_PROGRAM, home.Dir()});
}

// The bytes the manager's password file holds: each byte XORed with the key 1E 02 17 0B 6D ...
TEST(DataPasswordCommand, StoresTheFirstLineAsTheManagerDoesAndAnEmptyLineRemovesIt) {
  test_support::TempFolder home;
  test_support::ProgramResult result = StorePassword(home, "pw\nnot read\n");
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(test_support::ReadAll(home / "lantern.p"), "nu\r\n");
  EXPECT_EQ(fs::status(home / "lantern.p").permissions() & fs::perms::others_all, fs::perms::none);

  result = StorePassword(home, "\n");
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_FALSE(fs::exists(home / "lantern.p"));
}

TEST(DataPasswordCommand, RefusesAPasswordTheFileCannotCarryAndKeepsTheOldOne) {
  test_support::TempFolder home;
  test_support::WriteAll(home / "lantern.p", "nu\r\n");
  // The fifth byte "g" meets key byte 6D and becomes a line feed, which would cut the line.
  const test_support::ProgramResult result = StorePassword(home, "abcdg\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.errors.find("cannot keep"), std::string::npos) << result.errors;
  EXPECT_EQ(test_support::ReadAll(home / "lantern.p"), "nu\r\n");
}

}  // namespace
}  // namespace shelvex::cli
