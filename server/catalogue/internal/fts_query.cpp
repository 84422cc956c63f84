#include "server/catalogue/internal/fts_query.h"

#include <sqlite3.h>

#include <memory>

#include "platform/error.h"
#include "server/catalogue/internal/schema.h"
#include "server/catalogue/internal/sqlite.h"

namespace shelvex::host::catalogue::internal {

namespace {

fts5_api* FtsApi(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
  }
  sqlite3_finalize(statement);
  if (api == nullptr) throw Error("keyword search: this SQLite has no full-text search");
  return api;
}

constexpr std::size_t kCachedWords = 1024;

struct Collected {
  std::vector<std::string>* words;
};

int CollectWord(void* context, int flags, const char* token, int length, int, int) {
  // Colocated tokens (synonyms) are not made by unicode61; take the first of a place only.
  if ((flags & FTS5_TOKEN_COLOCATED) != 0) return SQLITE_OK;
  auto* collected = static_cast<Collected*>(context);
  if (collected->words->size() >= kMaxQueryWords) return SQLITE_DONE;
  const std::string word(token, static_cast<std::size_t>(length));
  // A word given twice asks for nothing more than once.
  for (const std::string& known : *collected->words) {
    if (known == word) return SQLITE_OK;
  }
  collected->words->push_back(word);
  return SQLITE_OK;
}

std::size_t CodePoints(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

std::vector<std::string> QueryWords(sqlite3* db, std::string_view text) {
  text = text.substr(0, kMaxQueryBytes);
  fts5_api* api = FtsApi(db);
  void* user_data = nullptr;
  fts5_tokenizer tokenizer{};
  const std::string name(kTokenizerName);
  if (api->xFindTokenizer(api, name.c_str(), &user_data, &tokenizer) != SQLITE_OK) {
    throw Error("keyword search: no tokenizer \"" + name + "\"");
  }
  Fts5Tokenizer* instance = nullptr;
  if (tokenizer.xCreate(user_data, const_cast<const char**>(kTokenizerArguments),
                        static_cast<int>(std::size(kTokenizerArguments)), &instance) != SQLITE_OK) {
    throw Error("keyword search: cannot start the tokenizer");
  }
  std::unique_ptr<Fts5Tokenizer, void (*)(Fts5Tokenizer*)> owned(instance, tokenizer.xDelete);
  std::vector<std::string> words;
  Collected collected{&words};
  tokenizer.xTokenize(instance, &collected, FTS5_TOKENIZE_QUERY, text.data(),
                      static_cast<int>(text.size()), CollectWord);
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
    if (length <= 3) {
      matches.push_back({{word}, length == 3});
      continue;
    }
    auto cached = cache_.find(word);
    if (cached == cache_.end()) {
      if (cache_.size() >= kCachedWords) cache_.clear();
      // Every term that begins with `word` sorts before `word` followed by 0xFF, a byte no UTF-8
      // text holds.
      terms_->BindText(1, word).BindText(2, word + "\xFF");
      WordMatch match;
      while (terms_->Step()) match.terms.emplace_back(terms_->Text(0));
      terms_->Reset();
      if (match.terms.size() > kMaxPrefixTerms) match = {{word}, true};
      cached = cache_.emplace(word, std::move(match)).first;
    }
    if (cached->second.terms.empty()) return std::nullopt;
    matches.push_back(cached->second);
  }
  return matches;
}

std::string MatchExpression(const std::vector<WordMatch>& words,
                            const std::vector<std::string>& columns,
                            const std::string& category_word) {
  auto quoted = [](const std::string& term) {
    std::string text = "\"";
    for (char c : term) {
      if (c == '"') text += '"';
      text += c;
    }
    return text + "\"";
  };
  std::string expression = "{";
  for (std::size_t i = 0; i < columns.size(); ++i) expression += (i ? " " : "") + columns[i];
  expression += "} : (";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) expression += " AND ";
    const WordMatch& word = words[i];
    if (word.prefix) {
      expression += quoted(word.terms.front()) + "*";
      continue;
    }
    expression += "(";
    for (std::size_t t = 0; t < word.terms.size(); ++t) {
      expression += (t > 0 ? " OR " : "") + quoted(word.terms[t]);
    }
    expression += ")";
  }
  expression += ")";
  if (!category_word.empty()) {
    expression += " AND " + std::string(kCategoryWordsColumn) + " : " + quoted(category_word);
  }
  return expression;
}

}  // namespace shelvex::host::catalogue::internal
