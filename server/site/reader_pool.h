#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "server/catalogue/catalogue_store.h"

namespace shelvex::host::site {

// Keeps the catalogue readers of recent page views for the next ones: opening a reader costs more
// than a page, and a reader serves one thread at a time. At most `max_idle` readers wait, the
// least recently used going first, so memory stays bounded however many libraries the server
// hosts. Any thread.
class ReaderPool final {
 public:
  ReaderPool(catalogue::CatalogueStore& store, std::size_t max_idle);

  // A reader of one account's catalogue, returned to the pool when the lease ends unless it was
  // discarded (after a failure, which may have left it in any state).
  class Lease final {
   public:
    Lease(ReaderPool& pool, std::string user, std::unique_ptr<catalogue::CatalogueReader> reader)
        : pool_(pool), user_(std::move(user)), reader_(std::move(reader)) {}
    ~Lease();
    Lease(Lease&& other) noexcept
        : pool_(other.pool_), user_(std::move(other.user_)), reader_(std::move(other.reader_)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;

    catalogue::CatalogueReader& reader() { return *reader_; }
    void Discard() { reader_.reset(); }

   private:
    ReaderPool& pool_;
    std::string user_;
    std::unique_ptr<catalogue::CatalogueReader> reader_;
  };

  // A waiting reader of `user`'s catalogue, else a new one. Throws what opening one throws.
  Lease Acquire(const std::string& user);

 private:
  void Return(const std::string& user, std::unique_ptr<catalogue::CatalogueReader> reader);

  catalogue::CatalogueStore& store_;
  std::size_t max_idle_;
  std::mutex mutex_;
  // Most recently returned first.
  std::list<std::pair<std::string, std::unique_ptr<catalogue::CatalogueReader>>> idle_;
};

}  // namespace shelvex::host::site
