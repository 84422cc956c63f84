/*
 * Answers a keyword search by fetching, for each query phrase, the set of library rowids the index
 * holds for it, and combining those sets in memory rather than running one full-text query. Find
 * turns the request into phrases and gets each phrase's set through PhraseRows, which tries the
 * shared cache and then the phrase_rows_ statement. It walks the matching rows in rowid order
 * through MatchingRows and, when few enough match, hands them to Ranked. Ranked rereads each
 * matching row through row_words_, retokenizes its category and indexed columns into a
 * PhraseScorer, and sorts the rows by score. The index totals are read on the first ranking and
 * then kept in totals_.
 */
#include "server/catalogue/internal/keyword_search.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "server/catalogue/internal/row_set.h"
#include "server/catalogue/internal/row_set_cache.h"
#include "server/catalogue/internal/schema.h"
#include "server/catalogue/internal/words_index.h"

namespace shelvex::host::catalogue::internal {

namespace {

// Lives in the temp schema, so it belongs to this connection alone; an fts5vocab table of type row
// lists each term with the number of rows holding it.
constexpr std::string_view kVocabularyTable = "temp.words_vocabulary";
// Smaller sets are read again each time: the index gives them in well under a millisecond.
constexpr std::size_t kMinCachedRows = 512;

// Positions of the searchable columns, ascending; row_words_ selects them in this order, so its
// result column j + 1 is indexed[j].
std::vector<std::size_t> IndexedColumns(const std::vector<ColumnInfo>& columns) {
  std::vector<std::size_t> indexed;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].searchable) indexed.push_back(i);
  }
  return indexed;
}

// The index's terms, for turning a query's long words into the terms they begin.
Database& WithVocabulary(Database& db) {
  // Runs inside words_'s initializer, before the matcher is built, which is why it returns db; IF
  // NOT EXISTS lets every reader on one connection call it again.
  db.Exec("CREATE VIRTUAL TABLE IF NOT EXISTS " + std::string(kVocabularyTable) +
          " USING fts5vocab(" + std::string(kWordsSchema) + ", " + std::string(kWordsTable) +
          ", row);");
  // Registered here so that the ReadIndexTotals call in Ranked can use it later.
  AddIndexTotalsFunction(db.handle());
  return db;
}

// Result column 0 is the row's category, followed by each indexed column in indexed order, for the
// one rowid bound.
std::string RowWordsSql(const std::vector<std::size_t>& indexed) {
  std::string sql = "SELECT category";
  for (std::size_t i : indexed) sql += ", " + ColumnSqlName(i);
  return sql + " FROM " + std::string(kLibraryTable) + " WHERE rowid = ?";
}

}  // namespace

// Members initialise in their declared order, so indexed_ is ready before row_words_ needs it and
// the vocabulary table exists before words_ is built; reordering the members in the header would
// break both.
KeywordSearch::KeywordSearch(Database& db, const std::vector<ColumnInfo>& columns,
                             std::shared_ptr<RowSetCache> cache, std::string scope)
    : db_(db),
      columns_(columns),
      indexed_(IndexedColumns(columns)),
      cache_(std::move(cache)),
      scope_(std::move(scope)),
      tokenizer_(db.handle()),
      words_(WithVocabulary(db), kVocabularyTable),
      phrase_rows_(db, "SELECT rowid FROM " + std::string(kWordsSchema) + "." +
                           std::string(kWordsTable) + " WHERE " + std::string(kWordsTable) +
                           " MATCH ? ORDER BY rowid"),
      row_words_(db, RowWordsSql(indexed_)) {}

KeywordSearch::~KeywordSearch() = default;

KeywordHits KeywordSearch::Find(const SearchRequest& request,
                                const std::vector<std::size_t>& keyword_fields) {
  KeywordHits hits;
  const std::vector<std::string> words = QueryWords(tokenizer_, request.text);
  if (words.empty()) return hits;
  // The keyword fields, or every column the index holds when they name none it has (an ingest for
  // new keyword fields is under way).
  std::vector<bool> searched(columns_.size(), false);
  std::vector<std::string> names;
  // Duplicate, out-of-range and unindexed positions are dropped; searched marks the kept columns
  // by position, for Ranked.
  for (std::size_t position : keyword_fields) {
    if (position < columns_.size() && columns_[position].searchable && !searched[position]) {
      searched[position] = true;
      names.push_back(ColumnSqlName(position));
    }
  }
  // The names.empty() test in the condition makes this loop add columns only when no keyword field
  // survived.
  for (std::size_t i = 0; names.empty() && i < indexed_.size(); ++i) {
    searched[indexed_[i]] = true;
    names.push_back(ColumnSqlName(indexed_[i]));
  }
  if (names.empty()) return hits;
  const std::optional<std::vector<WordMatch>> matches = words_.Match(words);
  if (!matches) return hits;
  const std::vector<QueryPhrase> phrases =
      QueryPhrases(*matches, names, request.category ? CategoryWord(*request.category) : "");

  std::vector<std::shared_ptr<const RowSet>> sets;
  // One group per group index, sized from the last phrase's group, which must be the highest.
  std::vector<std::vector<const RowSet*>> groups(phrases.back().group + 1);
  std::unordered_map<std::string, std::shared_ptr<const RowSet>> read;
  for (const QueryPhrase& phrase : phrases) {
    // Phrases sharing an expression share one set, read once; sets stays parallel to phrases, and
    // the raw pointers in groups stay valid because read and sets own the sets until Find returns.
    auto& rows = read[phrase.expression];
    if (!rows) rows = PhraseRows(phrase.expression);
    sets.push_back(rows);
    groups[phrase.group].push_back(rows.get());
  }

  // One walk over the matching rows counts them (up to the bound), keeps the first ones for
  // ranking and the page's ones for catalogue order, and goes on past the bound only as far as
  // a page asks.
  const std::size_t limit = std::min(request.limit, kMaxPageSize);
  // Guards the sum against wrapping: with offset SIZE_MAX - 3 and limit 10, min(10, 3) makes end
  // SIZE_MAX.
  const std::size_t end = request.offset + std::min(limit, SIZE_MAX - request.offset);
  // Walking one row past kMaxCountedMatches is what tells a capped total from an exact one; a page
  // beyond the bound stretches the walk to the page's end.
  const std::size_t walk = std::max(kMaxCountedMatches + 1, end);
  std::vector<std::int64_t> first;
  std::size_t count = 0;
  MatchingRows matching(groups);
  for (std::int64_t row = 0; count < walk && matching.Next(row); ++count) {
    // Keeps up to kMaxRankedMatches + 1 rows; ranking runs only when count is at most
    // kMaxRankedMatches, and first then holds every match.
    if (count <= kMaxRankedMatches) first.push_back(row);
    // The page in catalogue order, which stays as it is when there are too many matches to rank.
    if (count >= request.offset && count < end) hits.rows.push_back(row);
  }
  hits.total = static_cast<std::int64_t>(std::min(count, kMaxCountedMatches));
  hits.total_is_lower_bound = count > kMaxCountedMatches;
  // Ranking scores every match; past kMaxRankedMatches that costs more than a page may take.
  if (count > 0 && count <= kMaxRankedMatches) {
    std::vector<std::int64_t> ranked = Ranked(phrases, sets, searched, first);
    // Both ends clamp to the ranked size, so an offset past the last match gives an empty page.
    const std::size_t from = std::min(request.offset, ranked.size());
    hits.rows.assign(ranked.begin() + static_cast<std::ptrdiff_t>(from),
                     ranked.begin() + static_cast<std::ptrdiff_t>(std::min(end, ranked.size())));
  }
  return hits;
}

std::shared_ptr<const RowSet> KeywordSearch::PhraseRows(const std::string& expression) {
  // The newline-joined scope keeps the catalogues that share one cache apart.
  const std::string key = scope_ + '\n' + expression;
  if (std::shared_ptr<const RowSet> cached = cache_->Find(key)) return cached;
  phrase_rows_.Reset();
  phrase_rows_.BindText(1, expression);
  // Rows arrive ascending by rowid, as the statement orders them.
  RowSet::Builder builder;
  while (phrase_rows_.Step()) builder.Add(phrase_rows_.Integer(0));
  phrase_rows_.Reset();
  auto rows = std::make_shared<const RowSet>(builder.Finish());
  // Sets below kMinCachedRows are not kept, so they take none of the cache's budget.
  if (rows->size() >= kMinCachedRows) cache_->Add(key, rows);
  return rows;
}

std::vector<std::int64_t> KeywordSearch::Ranked(
    const std::vector<QueryPhrase>& phrases, const std::vector<std::shared_ptr<const RowSet>>& sets,
    const std::vector<bool>& searched, const std::vector<std::int64_t>& rows) {
  std::vector<std::int64_t> phrase_rows;
  // phrase_rows[i] is the size of phrase i's set, the count of rows holding the phrase that the
  // scorer needs.
  for (const auto& set : sets) phrase_rows.push_back(static_cast<std::int64_t>(set->size()));
  if (!totals_) {
    // Some phrase matches a row, or nothing would have matched.
    std::size_t held = 0;
    while (phrase_rows[held] == 0) ++held;
    // ReadIndexTotals throws when its query matches nothing, hence the first phrase with a
    // nonempty set; the totals are then kept for this object's life.
    totals_ = ReadIndexTotals(db_, phrases[held].expression);
  }
  PhraseScorer scorer(phrases, phrase_rows, *totals_);
  using Column = PhraseScorer::Column;
  std::vector<std::pair<double, std::int64_t>> scored;
  // A scratch buffer passed to IndexedText for each value.
  std::string number;
  for (const std::int64_t row : rows) {
    row_words_.Reset();
    row_words_.Bind(1, row);
    // A rowid that is not found still gets a score, with no tokens, since TakeScore also starts
    // the scorer afresh for the next row.
    if (row_words_.Step()) {
      if (!row_words_.IsNull(0)) {
        tokenizer_.Tokenize(IndexTokenizer::Text::kDocument, CategoryWord(row_words_.Integer(0)),
                            [&](std::string_view token) {
                              scorer.AddToken(token, Column::kCategory);
                              return true;
                            });
      }
      for (std::size_t j = 0; j < indexed_.size(); ++j) {
        const int at = static_cast<int>(j) + 1;
        if (row_words_.IsNull(at)) continue;
        const Value value = LoadValue(row_words_, at, columns_[indexed_[j]].kind);
        // Columns outside the searched set still add to the row's length in the scorer, as kOther.
        const Column column = searched[indexed_[j]] ? Column::kKeyword : Column::kOther;
        tokenizer_.Tokenize(IndexTokenizer::Text::kDocument, IndexedText(value, number),
                            [&](std::string_view token) {
                              scorer.AddToken(token, column);
                              return true;
                            });
      }
    }
    scored.emplace_back(scorer.TakeScore(), row);
  }
  row_words_.Reset();
  // Rows that score alike keep catalogue order, so that pages never disagree about them.
  std::sort(scored.begin(), scored.end());
  std::vector<std::int64_t> ranked;
  for (const auto& [score, row] : scored) ranked.push_back(row);
  return ranked;
}

}  // namespace shelvex::host::catalogue::internal
