/*
 * The one-way wake is a flag guarded by a mutex, plus a condition variable.
 */
#include "service/waiter.h"

namespace shelvex::service {

bool ConditionWaiter::WaitFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // The predicate makes a Wake that came before this wait return true at once.
  return woken_signal_.wait_for(lock, duration, [this] { return woken_; });
}

void ConditionWaiter::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  woken_signal_.notify_all();
}

}  // namespace shelvex::service
