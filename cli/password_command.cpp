#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "engine/password_files.h"
#include "engine/scrambled_file.h"
#include "platform/code_page.h"

namespace shelvex::cli {

namespace {

// Stores the data upload password as the manager does once the server has taken it, for scripts
// that set up a program folder for an account made with that password. Read from standard input,
// never from the command line, where other users could see it.
int RunDataPassword(const std::vector<std::string>& arguments) {
  std::vector<std::string> rest = arguments;
  const CommonArguments common = TakeCommonArguments(rest);
  RequireNoMoreArguments(rest);
  std::string typed;
  std::getline(std::cin, typed);
  if (!typed.empty() && typed.back() == '\r') typed.pop_back();
  if (typed.empty()) {
    engine::RemovePassword(common.home, engine::PasswordFile::kData);
    return 0;
  }
  const std::string ansi = platform::Utf8ToAnsi(typed);
  if (platform::AnsiToUtf8(ansi) != typed || !engine::CanStoreScrambled(ansi)) {
    std::cerr << "shelvex data-password: the password holds a character that the password file "
                 "cannot keep; choose another\n";
    return 1;
  }
  engine::WritePassword(common.home, engine::PasswordFile::kData, ansi);
  return 0;
}

}  // namespace

std::vector<Subcommand> PasswordSubcommands() {
  return {{"data-password", "--home DIR < PASSWORD",
           "store the data upload password, the first line of standard input, in lantern.p of "
           "DIR as the manager does once the server has taken it (the server is not asked); an "
           "empty line removes it",
           RunDataPassword}};
}

}  // namespace shelvex::cli
