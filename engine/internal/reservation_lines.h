#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace shelvex::engine::internal {

// Appends each line of `fresh` that `lines` does not hold yet, compared as the locale compares
// texts without regard to case; a line added counts for the lines after it, so a repeated line
// goes in once. Linear: each line's collation key is made once and looked up in a hash set, so a
// list of a million lines merges in seconds. Gives the number of lines added.
std::size_t MergeLines(std::vector<std::string>& lines, const std::vector<std::string>& fresh);

}  // namespace shelvex::engine::internal
