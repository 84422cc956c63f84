#include "server/catalogue/internal/fts_query.h"

#include <sqlite3.h>

#include <memory>

#include "platform/error.h"
#include "server/catalogue/internal/schema.h"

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

struct Collected {
  std::vector<std::string>* words;
};

int CollectWord(void* context, int flags, const char* token, int length, int, int) {
  // Colocated tokens (synonyms) are not made by unicode61; take the first of a place only.
  if ((flags & FTS5_TOKEN_COLOCATED) != 0) return SQLITE_OK;
  auto* collected = static_cast<Collected*>(context);
  if (collected->words->size() >= kMaxQueryWords) return SQLITE_DONE;
  collected->words->emplace_back(token, static_cast<std::size_t>(length));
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

std::string MatchExpression(const std::vector<std::string>& words,
                            const std::vector<std::string>& columns) {
  std::string expression;
  if (!columns.empty()) {
    expression += "{";
    for (std::size_t i = 0; i < columns.size(); ++i) expression += (i ? " " : "") + columns[i];
    expression += "} : (";
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) expression += " AND ";
    expression += '"';
    for (char c : words[i]) {
      if (c == '"') expression += '"';
      expression += c;
    }
    expression += '"';
    // The index keeps three-letter prefixes; shorter words match only whole.
    if (CodePoints(words[i]) >= 3) expression += '*';
  }
  if (!columns.empty()) expression += ")";
  return expression;
}

}  // namespace shelvex::host::catalogue::internal
