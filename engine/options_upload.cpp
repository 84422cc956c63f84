// The options-only upload: the display settings and field lists without the data packets, so the
// server keeps the catalogue it has and takes the new settings.

#include <string>

#include "engine/data_module.h"
#include "engine/internal/run_lock.h"
#include "engine/internal/working_files.h"

namespace shelvex::engine {

void TDataModule2::UploadOptionsOnly() {
  ErrorCnt = 0;
  last_failure_.clear();
  const internal::RunLockHold run(*run_lock_, RunLockPath(), WaitForOtherRuns, stop_requested_);
  if (!run.held() || StopRequested()) return RefuseRun();
  AddToLog("====== Start: " + TimestampText() + " / Options Only");
  ReportStatus("Creating a zip archive.");
  // The xml folder is neither made nor cleared here: without a full run before, there is nothing
  // to send and the archive step fails.
  internal::CopyOptionFiles(HomeDir, XmlFolder());
  std::string reply;
  if (!PackAndPost(true, reply)) return;
  if (ErrorCnt != 0) {
    ReportFailure("Opptions Upload Failed! " + reply);
  } else {
    ReportStatus("Options Upload Completed Successfully.");
  }
  AddToLog("====== End: " + TimestampText());
}

}  // namespace shelvex::engine
