#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/endpoint/endpoint_hooks.h"

namespace shelvex::host {

enum class UpdateKind {
  kDisplay,  // an options-only upload: new display settings and field lists
  kFull,     // a full upload: the whole catalogue (which takes the display settings too)
};

// Runs the catalogue updates that uploads call for on threads of their own, away from the
// server's I/O and request threads and at a lower priority. One update per account runs at a time.
// Uploads that arrive while an account's update is waiting or running lead to one more update after
// it, the larger of the kinds asked for, never to a queue of them: each update reads the account's
// files as they are when it starts, so the last one takes in everything.
class CatalogueUpdates final : public UploadObserver {
 public:
  // Does one update; called on one of `threads` threads. It must not throw.
  using Job = std::function<void(const std::string& user, UpdateKind kind)>;

  CatalogueUpdates(Job job, int threads);
  ~CatalogueUpdates() override;
  CatalogueUpdates(const CatalogueUpdates&) = delete;
  CatalogueUpdates& operator=(const CatalogueUpdates&) = delete;

  // Any thread; returns at once.
  void Schedule(const std::string& user, UpdateKind kind);
  void UploadTaken(std::string_view user, bool options_only) override {
    Schedule(std::string(user), options_only ? UpdateKind::kDisplay : UpdateKind::kFull);
  }

  // Waits until no update is waiting or running.
  void WaitIdle();
  // Lets the running updates finish, drops the waiting ones and joins the threads. Idempotent.
  void Stop();

 private:
  struct Account {
    bool queued = false;   // in ready_
    bool running = false;  // a thread works on it
    bool has_pending = false;
    UpdateKind pending = UpdateKind::kDisplay;
  };

  void Work();

  // The threads' scheduling priority (nice value), below that of the request threads.
  static constexpr int kNiceness = 10;

  Job job_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::map<std::string, Account> accounts_;  // only those waiting or running
  std::deque<std::string> ready_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace shelvex::host
