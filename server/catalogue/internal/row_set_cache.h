#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "server/catalogue/internal/lru_cache.h"
#include "server/catalogue/internal/row_set.h"

namespace shelvex::host::catalogue::internal {

// The row sets of the keyword index's common phrases, shared by every reader of a store: a word
// that comes back query after query is read from the index once, not on every search. Holds at
// most `max_bytes`; the least recently used sets go first. Any thread may call it.
class RowSetCache final {
 public:
  explicit RowSetCache(std::size_t max_bytes) : sets_(max_bytes) {}
  RowSetCache(const RowSetCache&) = delete;
  RowSetCache& operator=(const RowSetCache&) = delete;

  // The set stored under `key`, or null.
  std::shared_ptr<const RowSet> Find(const std::string& key);
  // Keeps `rows` under `key` unless it alone is larger than the whole budget.
  void Add(const std::string& key, std::shared_ptr<const RowSet> rows);

  std::size_t bytes() const;

 private:
  mutable std::mutex mutex_;
  LruCache<std::shared_ptr<const RowSet>> sets_;
};

}  // namespace shelvex::host::catalogue::internal
