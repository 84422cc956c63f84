#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue/internal/sqlite.h"
#include "server/catalogue/value.h"

namespace shelvex::host::catalogue::internal {

// Writes the library's keyword index (see schema.h) into the new file words.db: one document a
// row, holding the row's values of the indexed columns and, in a column of its own, a word for
// its category, so that a search within a category is one more word to match. One thread.
class WordsIndexWriter final {
 public:
  // `indexed`: the library columns the index holds, by position.
  WordsIndexWriter(const std::filesystem::path& path, std::vector<std::size_t> indexed);

  // `category`: the row's category, 0 for none.
  void Add(std::int64_t rowid, const std::vector<Value>& values, std::int64_t category);
  // Merges the index into one segment, which searches read fastest, and closes the file.
  void Finish();

 private:
  Database db_;
  std::vector<std::size_t> indexed_;
  Statement insert_;
  std::vector<std::string> numbers_;
  std::string category_word_;
};

// The word that stands for category `id` in the index's category column.
std::string CategoryWord(std::int64_t id);

// The text the index takes of a non-null value of an indexed column: a number's digits (kept in
// `number`), else the value's text.
std::string_view IndexedText(const Value& value, std::string& number);

}  // namespace shelvex::host::catalogue::internal
