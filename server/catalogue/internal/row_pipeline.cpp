/*
 * Moves a fixed set of row batches around a ring of queues. Queue 0 holds free batches, which a
 * reading thread fills from the packet and puts into queue 1. Stage i takes from queue i + 1 and
 * gives to queue i + 2, and the last stage gives back to queue 0. End of input passes along the
 * line through finished_: the reader sets its own flag, and each stage's Take sets the next flag
 * once its queue is drained. All waits share one mutex and condition variable, so every change is
 * announced with notify_all.
 */
#include "server/catalogue/internal/row_pipeline.h"

#include "server/catalogue/packet_reader.h"

namespace shelvex::host::catalogue::internal {

namespace {
constexpr std::size_t kBatchRows = 256;
constexpr std::size_t kBatches = 16;
}  // namespace

RowPipeline::RowPipeline(PacketReader& reader, std::size_t stages)
    : reader_(reader), batches_(kBatches), queues_(stages + 1), finished_(stages + 1, false) {
  for (Batch& batch : batches_) {
    batch.rows.resize(kBatchRows);
    batch.notes.resize(kBatchRows);
    // Every batch starts free, so the reader may run up to kBatches batches ahead of the slowest
    // stage.
    queues_[0].push_back(&batch);
  }
  thread_ = std::thread([this] { Read(); });
}

RowPipeline::~RowPipeline() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the reader's wait cannot miss it between testing its predicate and
    // sleeping.
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void RowPipeline::Put(std::size_t queue, Batch* batch) {
  {
    std::lock_guard lock(mutex_);
    queues_[queue].push_back(batch);
  }
  changed_.notify_all();
}

void RowPipeline::Read() {
  try {
    while (true) {
      Batch* batch = nullptr;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || failure_ || !queues_[0].empty(); });
        if (stopping_ || failure_) return;
        batch = queues_[0].front();
        queues_[0].pop_front();
      }
      batch->size = 0;
      while (batch->size < batch->rows.size() && reader_.Next(batch->rows[batch->size])) {
        ++batch->size;
      }
      // A batch filled short means the reader ran dry; for example 100 rows of 256. A packet whose
      // row count is a multiple of 256 ends with an empty batch, which still travels the line.
      const bool last = batch->size < batch->rows.size();
      {
        std::lock_guard lock(mutex_);
        queues_[1].push_back(batch);
        // Set under the same lock as the push, so stage 0 cannot see the reader finished while
        // this last batch is missing from its queue.
        finished_[0] = last;
      }
      changed_.notify_all();
      if (last) return;
    }
  } catch (...) {
    // A reader failure reaches the stages only through Abort, which makes each stage's Take throw.
    Abort(std::current_exception());
  }
}

RowPipeline::Batch* RowPipeline::Take(std::size_t stage) {
  std::unique_lock lock(mutex_);
  std::deque<Batch*>& queue = queues_[stage + 1];
  // Waits for a batch, a failure, or the end of the stage before it.
  changed_.wait(lock, [&] { return failure_ || !queue.empty() || finished_[stage]; });
  if (failure_) std::rethrow_exception(failure_);
  // The queue is empty and the stage before has finished, so this stage is finished too, and the
  // next stage is woken to see it.
  if (queue.empty()) {
    finished_[stage + 1] = true;
    lock.unlock();
    changed_.notify_all();
    return nullptr;
  }
  Batch* batch = queue.front();
  queue.pop_front();
  return batch;
}

void RowPipeline::Give(std::size_t stage, Batch* batch) {
  // With 2 stages, stage 0 gives to queue 2, and stage 1's queue 3 is past the end, so its batch
  // returns to queue 0 to be read again.
  Put(stage + 2 < queues_.size() ? stage + 2 : 0, batch);
}

void RowPipeline::Abort(std::exception_ptr failure) {
  {
    std::lock_guard lock(mutex_);
    // Only the first failure is kept; later ones are dropped.
    if (!failure_) failure_ = std::move(failure);
  }
  changed_.notify_all();
}

}  // namespace shelvex::host::catalogue::internal
