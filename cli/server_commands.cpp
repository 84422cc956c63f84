#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/engine_session.h"

namespace shelvex::cli {

namespace {

// One value on one line: a line break of the server's becomes "\r" or "\n", and a backslash "\\",
// so that a script reading "Name=value" lines is never misled.
std::string Escaped(const std::string& value) {
  std::string text;
  for (const char c : value) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\\') {
      text += "\\\\";
    } else {
      text += c;
    }
  }
  return text;
}

int RunStatus(const std::vector<std::string>& arguments) {
  std::vector<std::string> rest = arguments;
  const CommonArguments common = TakeCommonArguments(rest);
  RequireNoMoreArguments(rest);
  engine::TDataModule2 module;
  PrepareEngine(module, common);
  const std::string reply = module.ServerStatus();
  if (module.ErrorCount() != 0) {
    std::cerr << "ERROR! Library Server could not be contacted!\n"
                 "Check if your Internet connection is working.\n";
    return ExitStatus(module);
  }
  std::vector<std::string> fields;
  std::string user;
  engine::TDataModule2::SplitStatusReply(reply, fields, user);
  std::cout << "User=" << Escaped(user) << '\n';
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::cout << "Field" << i << '=' << Escaped(fields[i]) << '\n';
  }
  // The fields the manager's status dialog shows, by name.
  const auto field = [&fields](std::size_t i) {
    return i < fields.size() ? Escaped(fields[i]) : std::string();
  };
  std::cout << "Online=" << (!fields.empty() && fields[0] == "Yes" ? "Yes" : "No") << '\n'
            << "Hits=" << field(1) << '\n'
            << "LastUpload=" << field(4) << '\n'
            << "Message=" << field(6) << '\n';
  return ExitStatus(module);
}

// Start and stop, each followed by the reservation download, as the manager's buttons do.
int RunStartStop(const std::vector<std::string>& arguments, bool is_start) {
  std::vector<std::string> rest = arguments;
  const CommonArguments common = TakeCommonArguments(rest);
  RequireNoMoreArguments(rest);
  engine::TDataModule2 module;
  PrepareEngine(module, common);
  module.StartStop(is_start);
  module.DownloadReservations();
  if (module.ErrorCount() != 0) {
    std::cerr << (is_start ? "ERROR! Library Server could not Start."
                           : "ERROR! Library Server could not Stop.")
              << '\n';
  } else {
    std::cout << (is_start ? "Library Server Started." : "Library Server Stoped.") << '\n';
  }
  return ExitStatus(module);
}

int RunStart(const std::vector<std::string>& arguments) { return RunStartStop(arguments, true); }
int RunStop(const std::vector<std::string>& arguments) { return RunStartStop(arguments, false); }

int RunReservations(const std::vector<std::string>& arguments) {
  std::vector<std::string> rest = arguments;
  const CommonArguments common = TakeCommonArguments(rest);
  RequireNoMoreArguments(rest);
  engine::TDataModule2 module;
  PrepareEngine(module, common);
  // Lines that could not be merged wait in the program folder for the next download.
  const engine::TDataModule2::ReservationResult result = module.DownloadReservations();
  std::cout << "Reservations added: " << result.added << std::endl;
  if (result.failure.empty()) return 0;
  std::cerr << result.failure << std::endl;
  return 1;
}

}  // namespace

std::vector<Subcommand> ServerSubcommands() {
  return {{"status", "--home DIR",
           "ask the server for the site's status: User= and Field0=, Field1=, ... one per line, "
           "then Online=, Hits=, LastUpload= and Message=; line breaks and backslashes in values "
           "are written \\r, \\n and \\\\",
           RunStatus},
          {"start", "--home DIR", "put the library's site on line, then fetch new reservations",
           RunStart},
          {"stop", "--home DIR", "put the library's site off line, then fetch new reservations",
           RunStop},
          {"reservations", "--home DIR",
           "fetch new reservations, merge them into data/new_res.txt and print \"Reservations "
           "added: N\"; exit status 1 when the download or the merge failed (fetched lines then "
           "wait in reserve_kept.txt for the next download)",
           RunReservations}};
}

}  // namespace shelvex::cli
