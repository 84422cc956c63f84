#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

class Database;
class Statement;

// How one word of a query is matched.
struct WordMatch {
  std::vector<std::string> terms;  // index terms, any of which matches
  bool prefix = false;             // terms[0] is a prefix to match as such
};

// Turns a query's words into what to match. Each word of three letters or more matches the words
// of the index it begins. A three-letter word is looked up in the index's prefix index; a longer
// one is turned into the index's own terms that begin with it (found in `vocabulary`, an
// fts5vocab table of the index), because the index merges every doclist of a prefix it does not
// keep before it can use any, which costs tens of milliseconds for a common word; past
// kMaxPrefixTerms terms it stays a prefix. Lookups are remembered (a bounded number): a
// catalogue's common words come back query after query, and looking one up reads its doclist.
inline constexpr std::size_t kMaxPrefixTerms = 16;
class WordMatcher final {
 public:
  WordMatcher(Database& db, std::string_view vocabulary);
  ~WordMatcher();
  WordMatcher(const WordMatcher&) = delete;
  WordMatcher& operator=(const WordMatcher&) = delete;

  // nullopt when a word begins no term of the index: nothing can match.
  std::optional<std::vector<WordMatch>> Match(const std::vector<std::string>& words);

 private:
  std::unique_ptr<Statement> terms_;
  std::unordered_map<std::string, WordMatch> cache_;  // an empty match: no such term
};

// An FTS5 expression that matches rows holding every one of `words` in one of `columns`, and
// `category_word` in the category column unless it is empty. Every term is quoted, so no character
// of it is query syntax.
std::string MatchExpression(const std::vector<WordMatch>& words,
                            const std::vector<std::string>& columns,
                            const std::string& category_word);

}  // namespace shelvex::host::catalogue::internal
