/*
 * Lends catalogue readers by user. Acquire takes the most recently returned idle reader of that
 * user, or else opens a new one. The lease's destructor hands the reader back through Return,
 * which puts it at the front and, past max_idle_, drops the oldest one.
 */
#include "server/site/reader_pool.h"

namespace shelvex::host::site {

ReaderPool::ReaderPool(catalogue::CatalogueStore& store, std::size_t max_idle)
    : store_(store), max_idle_(max_idle) {}

ReaderPool::Lease::~Lease() {
  if (reader_) pool_.Return(user_, std::move(reader_));
}

ReaderPool::Lease ReaderPool::Acquire(const std::string& user) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
      if (it->first != user) continue;
      std::unique_ptr<catalogue::CatalogueReader> reader = std::move(it->second);
      idle_.erase(it);
      return Lease(*this, user, std::move(reader));
    }
  }
  // The reader is opened after the lock is released, so a slow open does not hold up other
  // threads.
  return Lease(*this, user, store_.OpenReader(user));
}

void ReaderPool::Return(const std::string& user,
                        std::unique_ptr<catalogue::CatalogueReader> reader) {
  std::unique_ptr<catalogue::CatalogueReader> dropped;  // closed outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.emplace_front(user, std::move(reader));
  // Only one reader is ever added per call, so dropping one reader from the back keeps the list at
  // max_idle_ or fewer.
  if (idle_.size() > max_idle_) {
    dropped = std::move(idle_.back().second);
    idle_.pop_back();
  }
}

}  // namespace shelvex::host::site
