/*
 * Builds the --version line from the program name and SHELVEX_VERSION.
 */
#include "engine/version.h"

namespace shelvex::engine {

std::string VersionLine(std::string_view program) {
  return std::string(program) + " (Lantern Manager) " + SHELVEX_VERSION;
}

}  // namespace shelvex::engine
