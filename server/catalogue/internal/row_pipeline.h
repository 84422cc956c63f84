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

// Carries the rows of a packet, in batches, through a line of stages that each run on a thread
// of their own: a reading thread parses the packet, stage 0 takes each batch it filled, hands it
// on to stage 1, and so on; the last stage gives it back for reading again. Every stage sees every
// batch in packet order. A fixed number of batches circulates, so memory stays bounded whatever
// the packet's size.
//
// A stage that fails calls Abort(); every stage's Take() then throws that failure, so that all of
// them stop.
class RowPipeline final {
 public:
  struct Batch {
    std::vector<std::vector<Value>> rows;  // reused from round to round
    std::size_t size = 0;                  // rows filled
    std::vector<std::int64_t> notes;       // one a row, for a stage to leave to the next
  };

  RowPipeline(PacketReader& reader, std::size_t stages);
  // Stops and joins the reading thread. Stages must have finished with their batches.
  ~RowPipeline();
  RowPipeline(const RowPipeline&) = delete;
  RowPipeline& operator=(const RowPipeline&) = delete;

  // The next batch for `stage`, or nullptr once the stage before it has finished and every batch
  // has passed. Throws the failure passed to Abort().
  Batch* Take(std::size_t stage);
  // `stage` is done with `batch`.
  void Give(std::size_t stage, Batch* batch);
  void Abort(std::exception_ptr failure);

 private:
  void Read();
  void Put(std::size_t queue, Batch* batch);

  PacketReader& reader_;
  std::vector<Batch> batches_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Queue 0 holds batches free for reading; queue i + 1 those ready for stage i.
  std::vector<std::deque<Batch*>> queues_;
  // finished_[0]: the reader is done; finished_[i + 1]: stage i is.
  std::vector<bool> finished_;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace shelvex::host::catalogue::internal
