#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shelvex::host::internal {

// Text between UTF-8 and a library's 8-bit code page (an ICU converter name, "windows-1252"), for
// what goes to the library as bytes (reservation lines) and what comes back from it.

// `utf8` in `code_page`; nullopt when a character has no equivalent there. Throws Error when ICU
// does not know the code page.
std::optional<std::string> ToCodePage(std::string_view utf8, std::string_view code_page);

// `bytes` of `code_page` as UTF-8. Throws Error when ICU does not know the code page.
std::string FromCodePage(std::string_view bytes, std::string_view code_page);

}  // namespace shelvex::host::internal
