#include "server/ingest/catalogue_updates.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace shelvex::host {
namespace {

// A job that records what it was asked to do and waits, while a test looks, until it is let go.
class HeldJobs {
 public:
  void Run(const std::string& user, UpdateKind kind) {
    std::unique_lock<std::mutex> lock(mutex_);
    runs_.emplace_back(user, kind);
    ++running_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_ > 0; });
    --released_;
    --running_;
  }
  // Waits until `count` jobs have started.
  void WaitForRuns(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return runs_.size() >= count; });
  }
  void Release(int count = 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ += count;
    changed_.notify_all();
  }
  std::vector<std::pair<std::string, UpdateKind>> runs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return runs_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, UpdateKind>> runs_;
  int running_ = 0;
  int released_ = 0;
};

using Runs = std::vector<std::pair<std::string, UpdateKind>>;

TEST(CatalogueUpdates, UploadsDuringAnUpdateLeadToOneMoreOfTheLargerKind) {
  HeldJobs jobs;
  CatalogueUpdates updates([&](const std::string& user, UpdateKind kind) { jobs.Run(user, kind); },
                           2);
  updates.UploadTaken("lib1", false);
  jobs.WaitForRuns(1);
  // Three more uploads while the first update runs: an options-only one, a full one, another
  // options-only one.
  updates.UploadTaken("lib1", true);
  updates.UploadTaken("lib1", false);
  updates.UploadTaken("lib1", true);
  jobs.Release();
  jobs.WaitForRuns(2);
  jobs.Release();
  updates.WaitIdle();
  EXPECT_EQ(jobs.runs(), (Runs{{"lib1", UpdateKind::kFull}, {"lib1", UpdateKind::kFull}}));
}

TEST(CatalogueUpdates, OneUpdatePerAccountAtATimeOthersAlongside) {
  HeldJobs jobs;
  CatalogueUpdates updates([&](const std::string& user, UpdateKind kind) { jobs.Run(user, kind); },
                           2);
  updates.UploadTaken("lib1", true);
  updates.UploadTaken("lib2", false);
  jobs.WaitForRuns(2);  // the two accounts run side by side
  updates.UploadTaken("lib1", true);
  jobs.Release(2);
  jobs.WaitForRuns(3);
  jobs.Release();
  updates.WaitIdle();
  Runs runs = jobs.runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[2], (std::pair<std::string, UpdateKind>("lib1", UpdateKind::kDisplay)));
}

TEST(CatalogueUpdates, StopLetsTheRunningUpdateEndAndDropsTheWaitingOnes) {
  HeldJobs jobs;
  CatalogueUpdates updates([&](const std::string& user, UpdateKind kind) { jobs.Run(user, kind); },
                           1);
  updates.UploadTaken("lib1", false);
  jobs.WaitForRuns(1);
  updates.UploadTaken("lib2", false);
  updates.UploadTaken("lib1", true);
  std::thread stopper([&] { updates.Stop(); });
  updates.WaitIdle();  // returns once Stop has begun, as lib1 is still running
  jobs.Release(3);
  stopper.join();
  EXPECT_EQ(jobs.runs(), (Runs{{"lib1", UpdateKind::kFull}}));
  updates.UploadTaken("lib3", false);  // after Stop: nothing runs
  EXPECT_EQ(jobs.runs().size(), 1u);
}

}  // namespace
}  // namespace shelvex::host
