#pragma once

#include <string>
#include <string_view>

namespace shelvex::host::catalogue::internal {

// `utf8` with letter case folded (Unicode full case folding, so "STRASSE" and "Straße" agree), for
// comparing names and categories without regard to case. Accents are kept.
std::string FoldCase(std::string_view utf8);

// `text` without blanks (spaces, tabs) at either end.
std::string_view TrimBlanks(std::string_view text);

}  // namespace shelvex::host::catalogue::internal
