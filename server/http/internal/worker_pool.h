#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace shelvex::host::http::internal {

// A fixed set of threads for the blocking work of requests (files, archives, databases), so that
// the I/O threads never wait for the disk. Jobs run in the order they were posted.
class WorkerPool final {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a job; ignored after Stop. A job must not throw.
  void Post(std::function<void()> job);
  // Lets the running jobs finish, drops the queued ones and joins the threads. Idempotent.
  void Stop();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace shelvex::host::http::internal
