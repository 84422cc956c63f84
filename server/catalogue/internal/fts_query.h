#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace shelvex::host::catalogue::internal {

// Query text is cut to this many bytes and words before it is searched.
inline constexpr std::size_t kMaxQueryBytes = 512;
inline constexpr std::size_t kMaxQueryWords = 12;

// The words of `text` as the keyword index holds them (case and diacritics folded), split by the
// index's own tokenizer on connection `db`, so that the query can never disagree with the index.
// Throws Error when the tokenizer is not available.
std::vector<std::string> QueryWords(sqlite3* db, std::string_view text);

// An FTS5 expression that matches rows holding every one of `words` in one of `columns` (all
// columns when empty): each word quoted, so no character of it is query syntax, and matched as a
// prefix when it has three characters or more.
std::string MatchExpression(const std::vector<std::string>& words,
                            const std::vector<std::string>& columns);

}  // namespace shelvex::host::catalogue::internal
