#include "cli/engine_session.h"

#include <iostream>

#include "engine/scrambled_file.h"

namespace shelvex::cli {

void PrepareEngine(engine::TDataModule2& module, const CommonArguments& common) {
  module.Init(common.home);
  module.IsLoggingOn = true;
  // Flushed line by line, so that a script or a pipe sees each step as it happens.
  module.UpdateStatusProc = [](const std::string& text) { std::cout << text << std::endl; };
  module.Pass = engine::ReadDataPassword(module.HomeDir);
}

int ExitStatus(const engine::TDataModule2& module) { return module.ErrorCount() == 0 ? 0 : 1; }

}  // namespace shelvex::cli
