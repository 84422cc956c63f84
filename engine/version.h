#pragma once

#include <string>
#include <string_view>

namespace shelvex::engine {

// What every program prints for --version: "shelvex (Lantern Manager) 0.1.0".
std::string VersionLine(std::string_view program);

}  // namespace shelvex::engine
