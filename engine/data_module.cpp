/*
 * Builds the engine with the system clock and its own run lock. Also keeps the small shared pieces
 * of every run: the clock behind Now, the stop flag, the first failure cause, and the refusal of a
 * run that did not get the lock.
 */
#include "engine/data_module.h"

#include "engine/internal/run_lock.h"
#include "engine/internal/stop_request.h"

namespace shelvex::engine {

TDataModule2::TDataModule2()
    : clock_(platform::NowLocal), run_lock_(std::make_unique<internal::RunLock>()) {}

TDataModule2::~TDataModule2() = default;

platform::DateTime TDataModule2::Now() const { return clock_(); }

void TDataModule2::SetClock(Clock clock) {
  // An empty clock falls back to the system clock, so Now never calls an empty function.
  clock_ = clock ? std::move(clock) : Clock(platform::NowLocal);
}

void TDataModule2::RequestStop() { stop_requested_.store(true); }

void TDataModule2::NoteFailure(const std::string& cause) {
  if (last_failure_.empty()) last_failure_ = cause;
}

std::filesystem::path TDataModule2::RunLockPath() const { return HomeDir + kRunLockFileName; }

void TDataModule2::RefuseRun() {
  ++ErrorCnt;
  // A stop while waiting is noted as a stop, not as another run, and no status line is reported.
  if (StopRequested()) {
    NoteFailure(internal::StoppedError().what());
    return;
  }
  NoteFailure(kOtherRunCause);
  ReportStatus("ERROR! Another upload is running in this program folder.");
}

}  // namespace shelvex::engine
