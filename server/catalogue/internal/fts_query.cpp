/*
 * Prepares keyword searches on an FTS5 index. IndexTokenizer uses the index's own registered
 * tokenizer, so query words split exactly as indexed text did. QueryWords takes distinct words
 * from it, and WordMatcher expands each longer word into the vocabulary terms it begins, caching
 * lookups. QueryPhrases turns the matches into quoted, column-filtered FTS5 expressions grouped by
 * query word.
 */
#include "server/catalogue/internal/fts_query.h"

#include <sqlite3.h>

#include "platform/error.h"
#include "server/catalogue/internal/schema.h"
#include "server/catalogue/internal/sqlite.h"

namespace shelvex::host::catalogue::internal {

namespace {

constexpr std::size_t kCachedWords = 1024;

std::size_t CodePoints(std::string_view utf8) {
  std::size_t count = 0;
  // This counts the bytes that are not continuation bytes (10xxxxxx), so "café" is five bytes but
  // four code points.
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string Quoted(const std::string& term) {
  std::string text = "\"";
  for (char c : term) {
    // Inside a quoted FTS5 string a double quote is doubled, so a"b becomes "a""b".
    if (c == '"') text += '"';
    text += c;
  }
  return text + "\"";
}

}  // namespace

fts5_api* FullTextApi(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  // The fts5() function writes the API pointer into the pointer bound as "fts5_api_ptr". If the
  // prepare fails, api stays null and the throw below reports it.
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
  }
  sqlite3_finalize(statement);
  if (api == nullptr) throw Error("keyword search: this SQLite has no full-text search");
  return api;
}

struct IndexTokenizer::Instance {
  fts5_tokenizer methods{};
  Fts5Tokenizer* tokenizer = nullptr;
  ~Instance() {
    if (tokenizer != nullptr) methods.xDelete(tokenizer);
  }
};

IndexTokenizer::IndexTokenizer(sqlite3* db) : instance_(std::make_unique<Instance>()) {
  fts5_api* api = FullTextApi(db);
  void* user_data = nullptr;
  const std::string name(kTokenizerName);
  if (api->xFindTokenizer(api, name.c_str(), &user_data, &instance_->methods) != SQLITE_OK) {
    throw Error("keyword search: no tokenizer \"" + name + "\"");
  }
  if (instance_->methods.xCreate(user_data, const_cast<const char**>(kTokenizerArguments),
                                 static_cast<int>(std::size(kTokenizerArguments)),
                                 &instance_->tokenizer) != SQLITE_OK) {
    // The pointer is cleared so that Instance's destructor calls xDelete only on a tokenizer
    // xCreate made.
    instance_->tokenizer = nullptr;
    throw Error("keyword search: cannot start the tokenizer");
  }
}

IndexTokenizer::~IndexTokenizer() = default;

void IndexTokenizer::Run(Text kind, std::string_view text, void* context, Sink sink) const {
  struct Call {
    void* context;
    Sink sink;
  } call{context, sink};
  // A lambda without captures converts to the C callback xTokenize needs. Call carries the sink
  // and its context through the void pointer.
  auto on_token = [](void* pointer, int flags, const char* token, int length, int, int) {
    // Colocated tokens (synonyms) are not made by unicode61; the index counts a place once.
    if ((flags & FTS5_TOKEN_COLOCATED) != 0) return SQLITE_OK;
    const Call& call = *static_cast<Call*>(pointer);
    return call.sink(call.context, std::string_view(token, static_cast<std::size_t>(length)))
               ? SQLITE_OK
               : SQLITE_DONE;
  };
  instance_->methods.xTokenize(instance_->tokenizer, &call,
                               kind == Text::kQuery ? FTS5_TOKENIZE_QUERY : FTS5_TOKENIZE_DOCUMENT,
                               text.data(), static_cast<int>(text.size()), on_token);
}

std::vector<std::string> QueryWords(const IndexTokenizer& tokenizer, std::string_view text) {
  std::vector<std::string> words;
  const auto kind = IndexTokenizer::Text::kQuery;
  // The text is cut to kMaxQueryBytes, which may split its last word. The sink's false at the word
  // limit stops the tokenizer.
  tokenizer.Tokenize(kind, text.substr(0, kMaxQueryBytes), [&words](std::string_view token) {
    if (words.size() >= kMaxQueryWords) return false;
    // A word given twice asks for nothing more than once.
    for (const std::string& known : words) {
      if (known == token) return true;
    }
    words.emplace_back(token);
    return true;
  });
  return words;
}

WordMatcher::WordMatcher(Database& db, std::string_view vocabulary)
    : terms_(std::make_unique<Statement>(db, "SELECT term FROM " + std::string(vocabulary) +
                                                 " WHERE term >= ?1 AND term < ?2 LIMIT " +
                                                 std::to_string(kMaxPrefixTerms + 1))) {}

WordMatcher::~WordMatcher() = default;

std::optional<std::vector<WordMatch>> WordMatcher::Match(const std::vector<std::string>& words) {
  std::vector<WordMatch> matches;
  for (const std::string& word : words) {
    const std::size_t length = CodePoints(word);
    // Words of up to three code points skip the vocabulary lookup. Shorter ones must match
    // exactly, and a three-point word is matched as a prefix.
    if (length <= 3) {
      matches.push_back({{word}, length == 3});
      continue;
    }
    auto cached = cache_.find(word);
    if (cached == cache_.end()) {
      // When the cache is full it is dropped whole rather than one entry at a time.
      if (cache_.size() >= kCachedWords) cache_.clear();
      // Every term that begins with `word` sorts before `word` followed by 0xFF, a byte no UTF-8
      // text holds.
      terms_->BindText(1, word).BindText(2, word + "\xFF");
      WordMatch match;
      while (terms_->Step()) match.terms.emplace_back(terms_->Text(0));
      terms_->Reset();
      // The query fetches one row past kMaxPrefixTerms to tell. For example, 17 terms for a common
      // stem leave the word as the single prefix {{word}, true}.
      if (match.terms.size() > kMaxPrefixTerms) match = {{word}, true};
      cached = cache_.emplace(word, std::move(match)).first;
    }
    // A word with no term ends the whole match, because every group must be met.
    if (cached->second.terms.empty()) return std::nullopt;
    matches.push_back(cached->second);
  }
  return matches;
}

std::vector<QueryPhrase> QueryPhrases(const std::vector<WordMatch>& words,
                                      const std::vector<std::string>& columns,
                                      const std::string& category_word) {
  std::string column_filter = "{";
  // For the columns {title, author} the filter is "{title author} : ".
  for (std::size_t i = 0; i < columns.size(); ++i) column_filter += (i ? " " : "") + columns[i];
  column_filter += "} : ";
  std::vector<QueryPhrase> phrases;
  for (std::size_t w = 0; w < words.size(); ++w) {
    for (const std::string& term : words[w].terms) {
      QueryPhrase phrase{.term = term, .prefix = words[w].prefix, .group = w};
      phrase.expression = column_filter + Quoted(term) + (phrase.prefix ? "*" : "");
      phrases.push_back(std::move(phrase));
      if (words[w].prefix) break;  // a prefix is matched by its first term alone
    }
  }
  if (!category_word.empty()) {
    phrases.push_back(
        {.term = category_word,
         .category = true,
         .group = words.size(),
         .expression = std::string(kCategoryWordsColumn) + " : " + Quoted(category_word)});
  }
  return phrases;
}

}  // namespace shelvex::host::catalogue::internal
