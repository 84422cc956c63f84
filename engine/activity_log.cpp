#include "engine/data_module.h"
#include "platform/code_page.h"
#include "platform/file_io.h"

namespace shelvex::engine {

void TDataModule2::AddToLog(const std::string& s) {
  if (!IsLoggingOn) return;
  // The year is taken for every line, so the first line after New Year's midnight opens the new
  // file.
  const std::string path = HomeDir + std::to_string(platform::DecodeDateTime(Now()).year) + ".txt";
  // One write per line and no lock: the manager and the service append to the same file.
  platform::AppendToFile(path, platform::Utf8ToAnsi(s) + "\r\n");
}

void TDataModule2::ReportStatus(const std::string& text) {
  if (UpdateStatusProc) UpdateStatusProc(text);
  if (IsLoggingOn) AddToLog(text);
}

void TDataModule2::ReportFailure(const std::string& text) {
  ReportStatus(text);
  // Only for the log: the receiver keeps the system's own text, and a host shows the cause beside
  // it. A server's answer is in the line already.
  if (!text.ends_with(last_failure_)) LogFailureCause();
}

void TDataModule2::LogFailureCause() {
  if (!last_failure_.empty()) AddToLog("Cause: " + last_failure_);
}

std::string TDataModule2::TimestampText() const { return platform::FormatDateTime(Now()); }

}  // namespace shelvex::engine
