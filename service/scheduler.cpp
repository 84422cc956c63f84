#include "service/scheduler.h"

#include <exception>
#include <random>
#include <utility>
#include <vector>

#include "engine/data_module.h"
#include "engine/password_files.h"
#include "platform/error.h"
#include "service/upload_window.h"
#include "service/waiter.h"

namespace shelvex::service {

namespace {

constexpr int kTicksPerMinute = 60;
constexpr int kRestTicks = 60;
constexpr char kYes[] = "Yes";

// n from 0 to `count` - 1, from a source seeded afresh each time.
int DrawUniform(int count) {
  std::mt19937 source(static_cast<std::mt19937::result_type>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  return std::uniform_int_distribution<int>(0, count - 1)(source);
}

}  // namespace

TMyThread::TMyThread(engine::TDataModule2& engine, std::string home_dir, SchedulerTiming timing,
                     Waiter& waiter, SchedulerEvents events)
    : engine_(engine),
      home_dir_(std::move(home_dir)),
      timing_(timing),
      waiter_(waiter),
      events_(std::move(events)),
      thread_([this] { Execute(); }) {}

TMyThread::~TMyThread() {
  Terminate();
  Join();
}

void TMyThread::Terminate() {
  terminated_.store(true);
  waiter_.Wake();
  // Ends a request in flight and keeps the run from starting another step.
  engine_.RequestStop();
}

void TMyThread::Join() {
  if (thread_.joinable()) thread_.join();
}

std::string TMyThread::Failure() const {
  std::lock_guard lock(failure_mutex_);
  return failure_;
}

void TMyThread::Execute() {
  try {
    Body();
  } catch (const std::exception& error) {
    std::lock_guard lock(failure_mutex_);
    failure_ = error.what();
  } catch (...) {
    std::lock_guard lock(failure_mutex_);
    failure_ = "unknown error";
  }
  ended_.store(true);
  SetState(SchedulerState::kEnded);
  if (events_.on_end) events_.on_end();
}

void TMyThread::Body() {
  // A scheduler before this one may have stopped the engine. A Terminate that comes meanwhile
  // is seen by the check below, which every request waits for.
  engine_.ClearStop();
  SetState(SchedulerState::kStarting);
  // Unlike a plain sleep, this wait lets a service that is stopped right after its start go at
  // once.
  if (waiter_.WaitFor(timing_.start_delay) || Terminated()) return;
  engine_.Init(home_dir_);
  engine_.IsLoggingOn = true;
  // A librarian's upload from the manager may be going when the hour comes: the scheduled run
  // follows it rather than giving up.
  engine_.WaitForOtherRuns = true;
  SetState(SchedulerState::kPolling);
  while (!Terminated()) {
    WaitTicks(1);
    engine_.LoadOptions();
    if (Terminated() || !IsUploadDue()) continue;
    SetState(SchedulerState::kDelaying);
    // Spreads the libraries that chose the same hour over half an hour of the server's time.
    if (timing_.random_delay_minutes > 0) {
      const int waits = DrawUniform(timing_.random_delay_minutes) + 1;
      for (int i = 0; i < waits; ++i) WaitTicks(kTicksPerMinute);
    }
    if (Terminated()) break;
    SetState(SchedulerState::kDeciding);
    RunDueUpload();
    SetState(SchedulerState::kResting);
    WaitTicks(kRestTicks);
    SetState(SchedulerState::kPolling);
  }
}

void TMyThread::RunDueUpload() {
  std::vector<std::string> replies;
  std::string user;
  const std::string reply = engine_.ServerStatus();
  // A stop during the query ends the pass: nothing more is sent, run or logged.
  if (Terminated()) return;
  const bool unanswered = engine_.ErrorCount() != 0;
  engine::TDataModule2::SplitStatusReply(reply, replies, user);
  engine_.AddToLog("Starting Scheduled Data Conversion - " + engine_.TimestampText());
  if (!replies.empty() && replies.front() == kYes) {
    RunConversion();
  } else {
    engine_.AddToLog("Data Files not Uploaded - User Account Off Line");
    if (unanswered) {
      engine_.LogFailureCause();
      Report("the status query failed: " + engine_.LastFailure());
    }
  }
  engine_.AddToLog("Finished - " + engine_.TimestampText());
}

void TMyThread::Report(const std::string& failure) {
  if (events_.on_failure) events_.on_failure(failure);
}

void TMyThread::RunConversion() {
  // Read before every run, as the manager reads it before every upload: the librarian may have
  // changed it since, and without it the tables would go out unprotected.
  try {
    engine_.Pass = engine::ReadPassword(engine_.HomeDir, engine::PasswordFile::kData);
  } catch (const IoError& error) {
    engine_.AddToLog(std::string("ERROR! ") + error.what());
    Report(std::string("the scheduled upload was not made: ") + error.what());
    return;
  }
  engine_.ConvertDbfToXml();
  if (engine_.ErrorCount() != 0) Report("the scheduled upload failed: " + engine_.LastFailure());
}

void TMyThread::WaitTicks(int count) {
  if (Terminated() || count <= 0) return;
  waiter_.WaitFor(timing_.tick * count);
}

bool TMyThread::IsUploadDue() {
  if (Terminated()) return false;
  const platform::DateTime now = engine_.Now();
  if (!IsUploadDueAt(now, engine_.UploadDays, engine_.UploadTime, engine_.LastUpload)) {
    return false;
  }
  // Recorded before the delay and the status query: the date marks the day a run was attempted.
  engine_.LastUpload = DateOf(now);
  engine_.SaveOptions(true);
  return true;
}

void TMyThread::SetState(SchedulerState state) {
  if (events_.on_state) events_.on_state(state);
}

}  // namespace shelvex::service
