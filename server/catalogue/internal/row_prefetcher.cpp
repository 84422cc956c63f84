/*
 * Runs the packet reader on its own thread, filling whole batches ahead of the caller. Batches
 * move by value between the free_ pool and the full_ queue under one mutex. Next hands out rows
 * from current_ without locking until that batch is used up. At that point it returns the batch to
 * free_ and waits for the next full one. done_ marks the reader's end, and failure_ carries a
 * reader exception to be thrown from Next.
 */
#include "server/catalogue/internal/row_prefetcher.h"

#include "server/catalogue/packet_reader.h"

namespace shelvex::host::catalogue::internal {

namespace {
constexpr std::size_t kBatchRows = 512;
constexpr std::size_t kBatches = 8;
}  // namespace

RowPrefetcher::RowPrefetcher(PacketReader& reader) : reader_(reader) {
  free_.resize(kBatches);
  // Rows are allocated once here; each round reuses their storage.
  for (Batch& batch : free_) batch.rows.resize(kBatchRows);
  thread_ = std::thread([this] { ReadAll(); });
}

RowPrefetcher::~RowPrefetcher() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void RowPrefetcher::ReadAll() {
  try {
    while (true) {
      Batch batch;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
        if (stop_) return;
        batch = std::move(free_.back());
        free_.pop_back();
      }
      batch.size = 0;
      while (batch.size < batch.rows.size() && reader_.Next(batch.rows[batch.size])) ++batch.size;
      // A batch filled short means the reader ran dry. Its size may be 0 when the row count is a
      // multiple of kBatchRows.
      const bool last = batch.size < batch.rows.size();
      {
        std::lock_guard lock(mutex_);
        full_.push_back(std::move(batch));
        done_ = last;
      }
      changed_.notify_all();
      if (last) return;
    }
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      // done_ is set as well, so a caller waiting in Next wakes instead of waiting for batches
      // that will never come.
      failure_ = std::current_exception();
      done_ = true;
    }
    changed_.notify_all();
  }
}

const std::vector<Value>* RowPrefetcher::Next() {
  // Rows of the current batch need no lock, since only the caller's thread touches current_.
  if (current_at_ < current_.size) return &current_.rows[current_at_++];
  std::unique_lock lock(mutex_);
  // current_ has rows except before the first batch. Handing it back lets the reader refill it,
  // which is why a returned row is valid only until the next call.
  if (!current_.rows.empty()) {
    free_.push_back(std::move(current_));
    current_ = {};
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return !full_.empty() || done_; });
  // With nothing queued, done_ means either the end or a reader failure.
  if (full_.empty()) {
    if (failure_) std::rethrow_exception(failure_);
    return nullptr;
  }
  current_ = std::move(full_.front());
  full_.pop_front();
  current_at_ = 0;
  // The empty last batch of a packet whose row count fills whole batches also means the end.
  if (current_.size == 0) {
    if (failure_) std::rethrow_exception(failure_);
    return nullptr;
  }
  return &current_.rows[current_at_++];
}

}  // namespace shelvex::host::catalogue::internal
