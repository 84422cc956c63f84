#include "cli/engine_session.h"

#include <iostream>

#include "engine/password_files.h"

namespace shelvex::cli {

void PrepareEngine(engine::TDataModule2& module, const CommonArguments& common) {
  module.Init(common.home);
  module.IsLoggingOn = true;
  // Flushed line by line, so that a script or a pipe sees each step as it happens.
  module.UpdateStatusProc = [](const std::string& text) { std::cout << text << std::endl; };
  module.Pass = engine::ReadPassword(module.HomeDir, engine::PasswordFile::kData);
}

int ExitStatus(const engine::TDataModule2& module) {
  if (module.ErrorCount() == 0) return 0;
  // The engine's own texts say that something failed; this says why.
  if (!module.LastFailure().empty()) std::cerr << module.LastFailure() << std::endl;
  return 1;
}

}  // namespace shelvex::cli
