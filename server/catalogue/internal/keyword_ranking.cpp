/*
 * Scores rows with BM25 computed outside FTS5's own ranking. An auxiliary function registered on
 * the index returns its row and token counts, and ReadIndexTotals fetches them. PhraseScorer
 * weighs each phrase by how many rows hold it. It then counts the tokens of one row, fed through
 * AddToken, and TakeScore turns the counts into that row's score.
 */
#include "server/catalogue/internal/keyword_ranking.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include "platform/error.h"
#include "server/catalogue/internal/schema.h"
#include "server/catalogue/internal/sqlite.h"

namespace shelvex::host::catalogue::internal {

namespace {

constexpr const char* kTotalsFunction = "keyword_index_totals";

// keyword_index_totals(table): the index's rows and tokens, as two numbers in a blob.
void IndexTotalsFunction(const Fts5ExtensionApi* api, Fts5Context* context, sqlite3_context* result,
                         int, sqlite3_value**) {
  sqlite3_int64 rows = 0, tokens = 0;
  int code = api->xRowCount(context, &rows);
  if (code == SQLITE_OK) code = api->xColumnTotalSize(context, -1, &tokens);
  if (code != SQLITE_OK) {
    sqlite3_result_error_code(result, code);
    return;
  }
  const IndexTotals totals{rows, tokens};
  // SQLITE_TRANSIENT makes SQLite copy the bytes, since totals lives on this stack frame.
  sqlite3_result_blob(result, &totals, sizeof(totals), SQLITE_TRANSIENT);
}

}  // namespace

void AddIndexTotalsFunction(sqlite3* db) {
  fts5_api* api = FullTextApi(db);
  if (api->xCreateFunction(api, kTotalsFunction, nullptr, IndexTotalsFunction, nullptr) !=
      SQLITE_OK) {
    throw Error("keyword search: cannot add the ranking's function");
  }
}

IndexTotals ReadIndexTotals(Database& db, const std::string& expression) {
  Statement totals(db, "SELECT " + std::string(kTotalsFunction) + "(" + std::string(kWordsTable) +
                           ") FROM " + std::string(kWordsSchema) + "." + std::string(kWordsTable) +
                           " WHERE " + std::string(kWordsTable) + " MATCH ? LIMIT 1");
  totals.BindText(1, expression);
  IndexTotals result;
  if (!totals.Step() || totals.Blob(0).size() != sizeof(result)) {
    throw Error(db.label() + ": the keyword index has no totals for " + expression);
  }
  std::copy_n(totals.Blob(0).data(), sizeof(result), reinterpret_cast<char*>(&result));
  return result;
}

PhraseScorer::PhraseScorer(const std::vector<QueryPhrase>& phrases,
                           const std::vector<std::int64_t>& phrase_rows, IndexTotals totals)
    : average_tokens_(static_cast<double>(totals.tokens) / static_cast<double>(totals.rows)),
      frequencies_(phrases.size(), 0.0) {
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    // A phrase held by more than half the rows would weigh less than nothing; it weighs a
    // little instead.
    const std::int64_t hits = phrase_rows[i];
    // With 1000 rows and 10 hits, idf is ln(990.5/10.5) ≈ 4.55. With 600 hits the log is negative.
    double idf = std::log((totals.rows - hits + 0.5) / (hits + 0.5));
    if (idf <= 0.0) idf = 1e-6;
    phrases_.push_back({phrases[i].term, phrases[i].prefix, phrases[i].category, idf});
  }
}

void PhraseScorer::AddToken(std::string_view token, Column column) {
  ++row_tokens_;
  if (column == Column::kOther) return;
  // The token is cut as the index cuts the tokens it stores.
  token = token.substr(0, kMaxIndexedTokenBytes);
  for (std::size_t i = 0; i < phrases_.size(); ++i) {
    const Phrase& phrase = phrases_[i];
    if (phrase.category != (column == Column::kCategory)) continue;
    if (phrase.prefix ? token.starts_with(phrase.term) : token == phrase.term) {
      frequencies_[i] += 1.0;
    }
  }
}

double PhraseScorer::TakeScore() {
  const double k1 = 1.2;
  const double b = 0.75;
  const double length = static_cast<double>(row_tokens_);
  double score = 0.0;
  for (std::size_t i = 0; i < phrases_.size(); ++i) {
    const double f = frequencies_[i];
    score +=
        phrases_[i].idf * ((f * (k1 + 1.0)) / (f + k1 * (1 - b + b * length / average_tokens_)));
  }
  std::fill(frequencies_.begin(), frequencies_.end(), 0.0);
  row_tokens_ = 0;
  // The score is negated so that better rows sort first in ascending order. The counts are cleared
  // for the next row.
  return -1.0 * score;
}

}  // namespace shelvex::host::catalogue::internal
