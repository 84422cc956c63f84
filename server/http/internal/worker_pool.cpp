/*
 * Each thread started in the constructor loops in Work, taking jobs from the shared deque under
 * the mutex. Post appends a job and wakes one thread. Stop sets stopping_, swaps the queue out and
 * joins. A thread that wakes with stopping_ set returns even if jobs remain.
 */
#include "server/http/internal/worker_pool.h"

namespace shelvex::host::http::internal {

WorkerPool::WorkerPool(int threads) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  // Notified after the lock is released, so the woken thread does not block at once on the mutex.
  wake_.notify_one();
}

void WorkerPool::Stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    // Threads already joined are not joinable, so a second Stop, for example from the destructor,
    // skips them.
    if (thread.joinable()) thread.join();
  }
  // `dropped` goes here, outside the lock: its jobs may own connections that clean up.
}

void WorkerPool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs outside the lock, so other threads can take jobs while this one works.
    job();
  }
}

}  // namespace shelvex::host::http::internal
