#pragma once

#include <string>
#include <string_view>

namespace shelvex::host::catalogue::internal {

// `utf8` with letter case folded (Unicode full case folding, so "STRASSE" and "Straße" agree), for
// comparing names and categories without regard to case. Accents are kept.
std::string FoldCase(std::string_view utf8);

// Whether `a` and `b` are equal when ASCII letters are compared without regard to case: for names
// that the client's side treats so (INI keys, file names, column names, packet keywords).
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// `text` without blanks (spaces, tabs) at either end.
std::string_view TrimBlanks(std::string_view text);

}  // namespace shelvex::host::catalogue::internal
