/*
 * Tracks each account's waiting or running update behind one mutex and keeps a queue of accounts
 * ready to run. Worker threads take accounts from the queue one at a time and run the job with the
 * lock released. Schedule marks an update pending and queues the account unless it is already
 * queued or running. A worker that finishes queues the account again if more was asked for
 * meanwhile, or else forgets it. WaitIdle waits for the map to empty, and Stop ends both waits and
 * joins the workers.
 */
#include "server/ingest/catalogue_updates.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace shelvex::host {

CatalogueUpdates::CatalogueUpdates(Job job, int threads) : job_(std::move(job)) {
  for (int i = 0; i < std::max(threads, 1); ++i) threads_.emplace_back([this] { Work(); });
}

CatalogueUpdates::~CatalogueUpdates() { Stop(); }

void CatalogueUpdates::Schedule(const std::string& user, UpdateKind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  Account& account = accounts_[user];
  // std::max on the enum keeps the larger kind, since kFull ranks above kDisplay: a display upload
  // after a full one still leads to a full update.
  account.pending = account.has_pending ? std::max(account.pending, kind) : kind;
  account.has_pending = true;
  // A running account is queued again when its update ends.
  if (!account.queued && !account.running) {
    account.queued = true;
    ready_.push_back(user);
    wake_.notify_one();
  }
}

void CatalogueUpdates::Work() {
  // Patrons' pages come first: a build may take a few seconds longer while they are served. The
  // threads a build starts take this priority from this one.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kNiceness);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
    if (stopping_) return;
    const std::string user = ready_.front();
    ready_.pop_front();
    Account& account = accounts_[user];
    account.queued = false;
    account.running = true;
    // Cleared before the job runs, so that an upload arriving during it sets the flag again and
    // leads to exactly one more run.
    account.has_pending = false;
    const UpdateKind kind = account.pending;
    // The job runs unlocked, so Schedule and the other workers are not held up for the length of a
    // build.
    lock.unlock();
    job_(user, kind);
    lock.lock();
    Account& after = accounts_[user];
    after.running = false;
    if (after.has_pending && !stopping_) {
      after.queued = true;
      ready_.push_back(user);
      wake_.notify_one();
    } else {
      accounts_.erase(user);
    }
    if (accounts_.empty()) idle_.notify_all();
  }
}

void CatalogueUpdates::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return accounts_.empty() || stopping_; });
}

void CatalogueUpdates::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    // The dropped accounts stay in the map, which is why WaitIdle's predicate also ends on
    // stopping_.
    ready_.clear();
  }
  wake_.notify_all();
  idle_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

}  // namespace shelvex::host
