#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "server/catalogue/value.h"

namespace shelvex::host::catalogue {
class PacketReader;
}

namespace shelvex::host::catalogue::internal {

// Reads the rows of a packet on a thread of its own, a few batches ahead of the caller, so that
// parsing overlaps the caller's database work on a second core. Memory stays bounded by the
// batches in flight. A fault of the reader is thrown again from Next().
class RowPrefetcher final {
 public:
  explicit RowPrefetcher(PacketReader& reader);
  // Stops and joins the reading thread.
  ~RowPrefetcher();
  RowPrefetcher(const RowPrefetcher&) = delete;
  RowPrefetcher& operator=(const RowPrefetcher&) = delete;

  // The next row (valid until the next call), or nullptr after the last.
  const std::vector<Value>* Next();

 private:
  struct Batch {
    std::vector<std::vector<Value>> rows;  // reused from batch to batch
    std::size_t size = 0;
  };
  void ReadAll();

  PacketReader& reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Batch> free_;
  std::deque<Batch> full_;
  bool done_ = false;  // the reading thread has put its last batch
  bool stop_ = false;  // the caller has gone
  std::exception_ptr failure_;
  Batch current_;
  std::size_t current_at_ = 0;
  std::thread thread_;
};

}  // namespace shelvex::host::catalogue::internal
