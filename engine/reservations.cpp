// The reservations that patrons made on the library's site: fetched from the server and merged
// into the reservation file that the cataloguing program takes them from.
//
// The server hands each reservation out once, so from the moment the reply is here its lines must
// survive anything: they go to the kept file in the program folder (written whole and synced)
// before anything else is done with them, and leave it only once new_res.txt holds them.

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/data_module.h"
#include "engine/internal/request_deadlines.h"
#include "engine/internal/reservation_lines.h"
#include "engine/internal/run_lock.h"
#include "engine/internal/stop_request.h"
#include "engine/internal/zip_extractor.h"
#include "platform/file_io.h"
#include "platform/folder.h"
#include "platform/text_file.h"

namespace shelvex::engine {

namespace {

namespace fs = std::filesystem;

constexpr char kListName[] = "reserve.txt";

// The lines of the list in `entries`; nullopt when the archive holds none.
std::optional<std::vector<std::string>> ListIn(
    const std::vector<internal::ExtractedEntry>& entries) {
  for (const internal::ExtractedEntry& entry : entries) {
    if (platform::EqualsIgnoringAsciiCase(entry.name, kListName)) {
      return platform::DecodeTextLines(entry.data);
    }
  }
  return std::nullopt;
}

// The working copies: the reply as it came and the entries beside it. Their failures lose nothing:
// the lines are kept already.
void LeaveWorkingFiles(const fs::path& xml_folder, const std::string& reply,
                       const std::vector<internal::ExtractedEntry>& entries) {
  std::error_code error;
  fs::create_directories(xml_folder, error);
  try {
    fs::remove(xml_folder / "reserve.zip", error);
    platform::WriteFileBytes(xml_folder / "reserve.zip", reply);
    internal::WriteExtractedEntries(entries, xml_folder);
  } catch (const Error&) {
    // Copies only: the download goes on with the lines it holds.
  }
}

}  // namespace

TDataModule2::ReservationResult TDataModule2::DownloadReservations() {
  ReservationResult result;
  try {
    const internal::RunLockHold run(*run_lock_, RunLockPath(), WaitForOtherRuns, stop_requested_);
    if (!run.held()) {
      // Another run is using the working files: the reservations stay on the server.
      result.failure = StopRequested() ? internal::StoppedError().what() : kOtherRunCause;
      return result;
    }
    bool kept = false;
    const std::optional<std::vector<std::string>> fetched = FetchReservations(result.failure, kept);
    MergeReservations(fetched, kept, result);
  } catch (const std::exception& error) {
    // Never fails towards its caller; whatever was fetched is in the kept file.
    if (result.failure.empty()) result.failure = error.what();
  }
  return result;
}

std::optional<std::vector<std::string>> TDataModule2::FetchReservations(std::string& failure,
                                                                        bool& kept) {
  const std::optional<std::string> answer =
      Send(CommandPath("reservations"), internal::Deadlines::ForDownload(), true, nullptr, failure);
  if (!answer) return std::nullopt;
  const std::string& reply = *answer;

  const fs::path xml_folder = XmlFolder();
  std::vector<internal::ExtractedEntry> entries;
  try {
    entries = internal::ReadZipEntries(reply, (xml_folder / "reserve.zip").string(), Pass);
  } catch (const Error& error) {
    // Not a reservation archive (an error page, a wrong password): there are no lines to lose,
    // and the reply stays in reserve.zip for whoever wants to see it.
    failure = error.what();
    LeaveWorkingFiles(xml_folder, reply, {});
    return std::nullopt;
  }
  std::optional<std::vector<std::string>> lines = ListIn(entries);
  if (!lines) {
    // No list in the archive: one left by an earlier download is merged again.
    lines.emplace();
    std::error_code error;
    if (fs::exists(xml_folder / kListName, error)) {
      try {
        lines = platform::ReadTextLines(xml_folder / kListName);
      } catch (const IoError&) {
        lines->clear();  // an old list that cannot be read adds nothing
      }
    }
  }

  const fs::path kept_file = HomeDir + kKeptReservationsFileName;
  try {
    std::vector<std::string> waiting;
    std::error_code error;
    if (fs::exists(kept_file, error)) waiting = platform::ReadTextLines(kept_file);
    waiting.insert(waiting.end(), lines->begin(), lines->end());
    if (!lines->empty()) platform::WriteAnsiLines(kept_file, waiting);
    kept = true;
  } catch (const IoError& error) {
    failure = error.what();
  }
  LeaveWorkingFiles(xml_folder, reply, entries);
  return lines;
}

void TDataModule2::MergeReservations(const std::optional<std::vector<std::string>>& fetched,
                                     bool fetched_kept, ReservationResult& result) {
  const fs::path kept_file = HomeDir + kKeptReservationsFileName;
  std::error_code error;
  const bool has_kept = fs::exists(kept_file, error);
  if (!fetched && !has_kept) return;  // nothing arrived and nothing waits: new_res.txt stays

  std::vector<std::string> fresh;
  bool kept_read = false;
  if (has_kept) {
    try {
      fresh = platform::ReadTextLines(kept_file);
      kept_read = true;
    } catch (const IoError& failure) {
      // Merged in memory all the same; the kept file stays for the next download.
      if (result.failure.empty()) result.failure = failure.what();
    }
  }
  if (fetched && !fetched_kept) fresh.insert(fresh.end(), fetched->begin(), fetched->end());

  const fs::path data_folder = fs::path(HomeDir) / kDataFolderName;
  const fs::path target = platform::ResolveIgnoringCase(data_folder, kReservationsFileName);
  try {
    std::vector<std::string> lines;
    // An existing file that cannot be read is not replaced by the new lines alone.
    if (fs::exists(target, error)) lines = platform::ReadTextLines(target);
    const std::size_t added = internal::MergeLines(lines, fresh);
    fs::create_directories(data_folder, error);
    // Through a temporary file and a rename: a failed write leaves the old file whole.
    platform::WriteAnsiLines(target, lines);
    result.added = static_cast<int>(added);
  } catch (const IoError& failure) {
    if (result.failure.empty()) result.failure = failure.what();
    if (fetched && !fetched_kept) {
      // Neither kept nor merged: the log is the last place that can hold them.
      LogReservationFailure(std::string("ERROR! Reservations could not be saved: ") +
                            failure.what());
      for (const std::string& line : *fetched) LogReservationFailure("Reservation: " + line);
    } else {
      LogReservationFailure(std::string("ERROR! Reservations could not be added to new_res.txt: ") +
                            failure.what() + ". They wait in " + kKeptReservationsFileName +
                            " for the next download.");
    }
    return;
  }
  // Only now are the kept lines safe in new_res.txt.
  if (kept_read) fs::remove(kept_file, error);
}

void TDataModule2::LogReservationFailure(const std::string& line) {
  try {
    AddToLog(line);
  } catch (const IoError&) {
    // The download's result says what failed; a log that cannot take it changes nothing of that.
  }
}

}  // namespace shelvex::engine
