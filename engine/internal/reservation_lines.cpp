#include "engine/internal/reservation_lines.h"

#include <functional>
#include <string_view>
#include <unordered_map>

#include "platform/collation.h"

namespace shelvex::engine::internal {

std::size_t MergeLines(std::vector<std::string>& lines, const std::vector<std::string>& fresh) {
  const platform::TextCollator collator(true);
  // Each line's collation key is hashed and only the hash is kept, with the line's place; lines
  // whose hashes meet are compared by the collator itself, so that a collision never drops a line.
  std::unordered_multimap<std::size_t, std::size_t> known;
  known.reserve(lines.size() + fresh.size());
  std::string key;
  auto hash_of = [&](const std::string& line) {
    collator.SortKeyUtf8(line, key);
    return std::hash<std::string_view>()(key);
  };
  for (std::size_t i = 0; i < lines.size(); ++i) known.emplace(hash_of(lines[i]), i);
  std::size_t added = 0;
  for (const std::string& line : fresh) {
    const std::size_t hash = hash_of(line);
    bool held = false;
    for (auto [at, end] = known.equal_range(hash); at != end && !held; ++at) {
      held = collator.CompareUtf8(lines[at->second], line) == 0;
    }
    if (held) continue;
    known.emplace(hash, lines.size());
    lines.push_back(line);
    ++added;
  }
  return added;
}

}  // namespace shelvex::engine::internal
