// shelvexserv: the upload service. With INSTALL or UNINSTALL it writes or removes its systemd unit;
// without a switch it runs the upload scheduler until systemd (or anyone) stops it.

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/program_folder.h"
#include "engine/version.h"
#include "platform/folder.h"
#include "service/command_line.h"
#include "service/installer.h"
#include "service/service_run.h"

namespace {

namespace service = shelvex::service;

std::string HomeOf(const service::CommandLine& command) {
  // Without --home, the folder holding the program itself is used, both for install and for
  // running.
  return command.home.empty() ? shelvex::platform::ProgramFolder() : command.home;
}

void ReportFailure(const char* action, const std::string& text) {
  // Failures go to standard error even with -silent, which only suppresses the success lines.
  std::cerr << "Service \"" << shelvex::engine::kServiceDisplayName << "\" failed to " << action
            << " with error: \"" << text << "\"" << std::endl;
}

int Install(const service::CommandLine& command) {
  try {
    service::InstallService(service::UnitLocation::FromEnvironment(),
                            shelvex::platform::ProgramFile(), HomeOf(command));
  } catch (const std::exception& error) {
    ReportFailure("install", error.what());
    return 1;
  }
  if (!command.silent) std::cout << "Service installed successfully" << std::endl;
  return 0;
}

int Uninstall(const service::CommandLine& command) {
  try {
    service::UninstallService(service::UnitLocation::FromEnvironment());
  } catch (const std::exception& error) {
    ReportFailure("uninstall", error.what());
    return 1;
  }
  if (!command.silent) std::cout << "Service uninstalled successfully" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  service::CommandLine command;
  try {
    // argv[0] is left out, as ParseCommandLine expects.
    command = service::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const service::UsageError& error) {
    // Status 2 marks wrong usage, kept apart from the 1 of a failed install, uninstall or run.
    std::cerr << "shelvexserv: " << error.what() << "\n(shelvexserv --help tells the usage)"
              << std::endl;
    return 2;
  }
  // Help wins over version, and both win over install; install wins over uninstall when both
  // switches are given.
  if (command.help) {
    std::cout << service::UsageText();
    return 0;
  }
  if (command.version) {
    std::cout << shelvex::engine::VersionLine("shelvexserv") << std::endl;
    return 0;
  }
  if (command.install) return Install(command);
  if (command.uninstall) return Uninstall(command);
  try {
    // RunService's own return value becomes the exit status; an exception that escapes it is
    // printed on standard error and gives 1.
    return service::RunService(HomeOf(command), command.timing);
  } catch (const std::exception& error) {
    std::cerr << "shelvexserv: " << error.what() << std::endl;
    return 1;
  }
}
