#include "server/catalogue/internal/row_set_cache.h"

namespace shelvex::host::catalogue::internal {

namespace {

std::size_t EntryBytes(const std::string& key, const RowSet& rows) {
  return key.size() + rows.bytes();
}

}  // namespace

std::shared_ptr<const RowSet> RowSetCache::Find(const std::string& key) {
  const std::lock_guard lock(mutex_);
  const auto found = by_key_.find(key);
  if (found == by_key_.end()) return nullptr;
  recent_.splice(recent_.begin(), recent_, found->second);
  return found->second->second;
}

void RowSetCache::Add(const std::string& key, std::shared_ptr<const RowSet> rows) {
  const std::size_t size = EntryBytes(key, *rows);
  if (size > max_bytes_) return;
  // Dropped sets are freed outside the lock; a reader may still hold one.
  std::list<Entry> dropped;
  const std::lock_guard lock(mutex_);
  if (by_key_.contains(key)) return;  // another reader read it meanwhile
  recent_.emplace_front(key, std::move(rows));
  by_key_.emplace(key, recent_.begin());
  bytes_ += size;
  while (bytes_ > max_bytes_) {
    const Entry& oldest = recent_.back();
    bytes_ -= EntryBytes(oldest.first, *oldest.second);
    by_key_.erase(oldest.first);
    dropped.splice(dropped.begin(), recent_, std::prev(recent_.end()));
  }
}

std::size_t RowSetCache::bytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace shelvex::host::catalogue::internal
