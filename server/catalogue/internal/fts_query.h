#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct fts5_api;

namespace shelvex::host::catalogue::internal {

// Query text is cut to this many bytes and words before it is searched.
inline constexpr std::size_t kMaxQueryBytes = 512;
inline constexpr std::size_t kMaxQueryWords = 12;
// The index keeps at most this many bytes of a token.
inline constexpr std::size_t kMaxIndexedTokenBytes = 32768;

// The full-text search extension of connection `db`. Throws Error when SQLite has none.
fts5_api* FullTextApi(sqlite3* db);

// The keyword index's own tokenizer (see schema.h) on connection `db`, so that a query's words and
// the words read back from a row can never disagree with the index. Throws Error when SQLite has
// no such tokenizer. One thread.
class IndexTokenizer final {
 public:
  explicit IndexTokenizer(sqlite3* db);
  ~IndexTokenizer();
  IndexTokenizer(const IndexTokenizer&) = delete;
  IndexTokenizer& operator=(const IndexTokenizer&) = delete;

  enum class Text { kDocument, kQuery };

  // Calls `on_token(token)` for each token of `text` (case and diacritics folded) until it
  // returns false.
  template <typename OnToken>
  void Tokenize(Text kind, std::string_view text, OnToken&& on_token) const {
    Run(kind, text, &on_token, [](void* context, std::string_view token) {
      return (*static_cast<std::remove_reference_t<OnToken>*>(context))(token);
    });
  }

 private:
  using Sink = bool (*)(void* context, std::string_view token);
  void Run(Text kind, std::string_view text, void* context, Sink sink) const;

  struct Instance;
  std::unique_ptr<Instance> instance_;
};

// The words of a query's `text`, each once, in order, at most kMaxQueryWords.
std::vector<std::string> QueryWords(const IndexTokenizer& tokenizer, std::string_view text);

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

// One phrase of a search: a term, or a prefix, that a row must hold in the phrase's columns. A
// row matches a search when it holds, for each group, at least one phrase of that group.
struct QueryPhrase {
  std::string term;
  bool prefix = false;
  bool category = false;  // held in the category column; else in the keyword columns
  std::size_t group = 0;  // the query word it stands for; the category is a group of its own
  // An FTS5 query for the rows that hold the phrase in its columns. Every term is quoted, so no
  // character of it is query syntax.
  std::string expression;
};

// The phrases of a search for `words` in the index columns `columns`, and for `category_word`
// in the category column unless it is empty, in the order the index's own ranking would number
// them in a query that joined them all (which fixes the order its score adds them up in).
std::vector<QueryPhrase> QueryPhrases(const std::vector<WordMatch>& words,
                                      const std::vector<std::string>& columns,
                                      const std::string& category_word);

}  // namespace shelvex::host::catalogue::internal
