#pragma once

#include <span>
#include <string_view>

namespace shelvex::platform::internal {

// A byte that Windows decodes to another character than ICU's converter of the same code page.
struct WindowsByte {
  unsigned char byte;
  char16_t unicode;
};

// Where Windows' OEM (DOS) code page differs from the ICU converter of canonical name `icu_name`
// ("ibm-437_P100-1995", ...); empty for every other converter.
std::span<const WindowsByte> WindowsOemDifferences(std::string_view icu_name);

}  // namespace shelvex::platform::internal
