/*
 * Guards an LRU cache of shared row sets with a mutex, charging each entry its key length plus the
 * set's memory.
 */
#include "server/catalogue/internal/row_set_cache.h"

#include <list>

namespace shelvex::host::catalogue::internal {

std::shared_ptr<const RowSet> RowSetCache::Find(const std::string& key) {
  const std::lock_guard lock(mutex_);
  const std::shared_ptr<const RowSet>* found = sets_.Find(key);
  return found == nullptr ? nullptr : *found;
}

void RowSetCache::Add(const std::string& key, std::shared_ptr<const RowSet> rows) {
  // Dropped sets are freed outside the lock; a reader may still hold one.
  std::list<std::shared_ptr<const RowSet>> dropped;
  const std::size_t cost = key.size() + rows->bytes();
  const std::lock_guard lock(mutex_);
  sets_.Add(key, std::move(rows), cost, dropped);
}

std::size_t RowSetCache::bytes() const {
  const std::lock_guard lock(mutex_);
  return sets_.spent();
}

}  // namespace shelvex::host::catalogue::internal
