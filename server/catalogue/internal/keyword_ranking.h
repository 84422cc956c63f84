#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue/internal/fts_query.h"

struct sqlite3;

namespace shelvex::host::catalogue::internal {

class Database;

// What the index's ranking knows of the whole index.
struct IndexTotals {
  std::int64_t rows = 0;    // rows it holds
  std::int64_t tokens = 0;  // tokens in all their columns
};

// Registers on `db` the function the next call asks the index with.
void AddIndexTotalsFunction(sqlite3* db);
// The totals of the keyword index, read through a query that must match at least one row.
// Throws Error when it matches none.
IndexTotals ReadIndexTotals(Database& db, const std::string& expression);

// Scores rows as the index's own ranking (bm25 with k1 = 1.2, b = 0.75, every column weighing
// one) scores them in a query that joins `phrases` (see QueryPhrases), to the last bit: the same
// formula in the same order. Lower is better. `phrase_rows[i]`: how many rows hold phrase i.
class PhraseScorer final {
 public:
  enum class Column { kKeyword, kCategory, kOther };

  PhraseScorer(const std::vector<QueryPhrase>& phrases,
               const std::vector<std::int64_t>& phrase_rows, IndexTotals totals);

  // Feed the tokens of one row, column by column, each with the kind of column it is in; then
  // take its score, which starts the next row.
  void AddToken(std::string_view token, Column column);
  double TakeScore();

 private:
  struct Phrase {
    std::string term;
    bool prefix = false;
    bool category = false;
    double idf = 0;
  };
  std::vector<Phrase> phrases_;
  double average_tokens_ = 0;
  std::vector<double> frequencies_;  // of each phrase in the row so far
  std::int64_t row_tokens_ = 0;
};

}  // namespace shelvex::host::catalogue::internal
