#pragma once

#include <atomic>
#include <filesystem>

#include "platform/file_descriptor.h"

namespace shelvex::engine::internal {

// One run at a time per program folder, across processes: an exclusive flock on a lock file in the
// folder, taken by the full upload, the options-only upload and the reservation download for their
// whole length. The kernel drops it when the process ends, so a killed run never leaves it taken.
//
// Within one engine the lock nests: the reservation download that a full upload makes holds it
// already. Two engines (or two processes) exclude each other. One thread at a time.
class RunLock final {
 public:
  RunLock() = default;

  // Takes the lock of `lock_file`, or nests once more when it is held already. When another holds
  // it: waits for it while `wait` is set, looking at `stop` every 100 ms, else gives up at once.
  // False when it was not taken (busy, or stopped while waiting). Throws IoError when the lock file
  // cannot be opened or created.
  bool Acquire(const std::filesystem::path& lock_file, bool wait, const std::atomic<bool>& stop);
  // Gives up one nesting level; the last one releases the lock.
  void Release();

 private:
  platform::FileDescriptor file_;  // open while the lock is held
  int depth_ = 0;
};

// Holds a RunLock from Acquire until it goes.
class RunLockHold final {
 public:
  RunLockHold(RunLock& lock, const std::filesystem::path& lock_file, bool wait,
              const std::atomic<bool>& stop)
      : lock_(lock), held_(lock.Acquire(lock_file, wait, stop)) {}
  ~RunLockHold() {
    if (held_) lock_.Release();
  }
  RunLockHold(const RunLockHold&) = delete;
  RunLockHold& operator=(const RunLockHold&) = delete;

  bool held() const { return held_; }

 private:
  RunLock& lock_;
  bool held_;
};

}  // namespace shelvex::engine::internal
