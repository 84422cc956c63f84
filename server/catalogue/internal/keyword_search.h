#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/catalogue/catalogue_store.h"
#include "server/catalogue/internal/fts_query.h"
#include "server/catalogue/internal/keyword_ranking.h"
#include "server/catalogue/internal/sqlite.h"

namespace shelvex::host::catalogue::internal {

class RowSet;
class RowSetCache;

// The rows of one page of a keyword search and how many rows match.
struct KeywordHits {
  std::int64_t total = 0;
  bool total_is_lower_bound = false;
  std::vector<std::int64_t> rows;  // library rowids, in the order to show them
};

// The keyword search of one opened catalogue (see CatalogueReader::Search for what it finds). It
// asks the index only for the rows of each phrase of a query (a term a word stands for, a prefix,
// the category) and works out from those sets which rows match, how many, and in what order. The
// index's own query walks every row of every common word on each search, again to rank, and again
// for each phrase's weight in the ranking; a catalogue's common words come back query after
// query, so their sets are kept in `cache`, shared by all readers, and a search then reads little
// more of the index than its rare words. Ranking reads the rows that match (a few thousand at
// most) and scores them as the index would (see PhraseScorer). One thread; `db` (catalogue.db with
// words.db attached) and `columns` must outlive it.
class KeywordSearch final {
 public:
  // `scope` names this catalogue in the cache: no other catalogue may use it.
  KeywordSearch(Database& db, const std::vector<ColumnInfo>& columns,
                std::shared_ptr<RowSetCache> cache, std::string scope);
  ~KeywordSearch();
  KeywordSearch(const KeywordSearch&) = delete;
  KeywordSearch& operator=(const KeywordSearch&) = delete;

  // `keyword_fields`: the columns to search, by position; when they name no column the index
  // holds, every column it holds.
  KeywordHits Find(const SearchRequest& request, const std::vector<std::size_t>& keyword_fields);

 private:
  std::shared_ptr<const RowSet> PhraseRows(const std::string& expression);
  std::vector<std::int64_t> Ranked(const std::vector<QueryPhrase>& phrases,
                                   const std::vector<std::shared_ptr<const RowSet>>& sets,
                                   const std::vector<bool>& searched,
                                   const std::vector<std::int64_t>& rows);

  Database& db_;
  const std::vector<ColumnInfo>& columns_;
  std::vector<std::size_t> indexed_;  // the columns the index holds, by position
  std::shared_ptr<RowSetCache> cache_;
  std::string scope_;
  IndexTokenizer tokenizer_;
  WordMatcher words_;
  Statement phrase_rows_;
  Statement row_words_;  // a row's category and indexed columns
  std::optional<IndexTotals> totals_;
};

}  // namespace shelvex::host::catalogue::internal
