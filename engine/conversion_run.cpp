// The conversion run: the role tables of the data folder become XML data packets in the xml folder,
// which is packed into xml.zip and uploaded.

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "engine/data_module.h"
#include "engine/field_list_files.h"
#include "engine/internal/run_lock.h"
#include "engine/internal/stop_request.h"
#include "engine/internal/working_files.h"
#include "export/table_export.h"
#include "platform/folder.h"

namespace shelvex::engine {

namespace {

namespace fs = std::filesystem;

// Where the run looked and which of the three tables it needs it did not find there.
std::string MissingTablesCause(const std::string& folder, const std::string& library,
                               const std::string& loans, const std::string& borrowers) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return folder + ": the folder does not exist";
  std::string missing;
  for (const auto& [table, role] : {std::pair{&library, "library table"},
                                    std::pair{&loans, "loans table (a name ending in z.dbf)"},
                                    std::pair{&borrowers, "borrowers table"}}) {
    if (!table->empty()) continue;
    missing += (missing.empty() ? "no " : " and no ") + std::string(role);
  }
  return folder + ": " + missing + " found there";
}

}  // namespace

void TDataModule2::ClearXmlFolder() {
  const fs::path folder = XmlFolder();
  std::error_code error;
  // A folder that cannot be made shows up as one export failure per table, naming the path.
  fs::create_directories(folder, error);
  for (const platform::FolderEntry& entry : platform::ListFolder(folder, "*")) {
    if (!entry.is_directory) fs::remove(folder / entry.name, error);
  }
}

void TDataModule2::ConvertAllTables() {
  ClearXmlFolder();
  const fs::path folder = XmlFolder();
  // The role fields in the order in which a table name is matched, and the files they become.
  const struct {
    const std::string& table;
    const char* xml_name;
  } roles[] = {{LibraryDb, "library.xml"},
               {LoansDb, "loan.xml"},
               {ReservationsDb, "reserve.xml"},
               {BorrowersDb, "borrowers.xml"},
               {FinesDb, "fines.xml"}};

  for (const std::string& name : DbfFiles) {
    const char* xml_name = nullptr;
    for (const auto& role : roles) {
      if (role.table == name) {
        xml_name = role.xml_name;
        break;
      }
    }
    if (xml_name == nullptr) continue;  // a table without a role is neither exported nor named
    if (StopRequested()) {
      // No table starts after a stop; the run fails as a failed conversion does.
      const std::string stopped = internal::StoppedError().what();
      AddToLog("Exception Error: " + stopped);
      ++ErrorCnt;
      NoteFailure(stopped);
      break;
    }
    ReportStatus("Converting file to XML: " + name);
    const fs::path xml_path = folder / xml_name;
    try {
      // The field names file is optional: a missing one only leaves the archive without it.
      internal::CopyWorkingFile(FieldNamesFile(DataFolder, name),
                                fs::path(folder / xml_name).replace_extension(".lab"));
      // A stop ends even a long export: the progress report is where it is seen.
      const exporting::ExportProgress progress = [this, &name](std::uint32_t done,
                                                               std::uint32_t total) {
        internal::ThrowIfStopped(stop_requested_);
        if (UpdateProgressProc) UpdateProgressProc(ProgressStep::kExport, name, done, total);
      };
      exporting::ExportTableToXml(DataFolder, name, xml_path.string(), progress);
    } catch (const std::exception& error) {
      AddToLog(std::string("Exception Error: ") + error.what());
      ++ErrorCnt;
      NoteFailure(error.what());
      if (StopRequested()) break;
    }
  }
  internal::CopyOptionFiles(HomeDir, folder);
  // Only a step that ran to its end says so; one cut short by a failing status report says
  // nothing more.
  if (ErrorCnt == 0) ReportStatus("All files converted.");
}

void TDataModule2::ConvertDbfToXml() {
  ErrorCnt = 0;
  last_failure_.clear();
  const internal::RunLockHold run(*run_lock_, RunLockPath(), WaitForOtherRuns, stop_requested_);
  if (!run.held() || StopRequested()) return RefuseRun();
  LibraryDb.clear();
  LoansDb.clear();
  BorrowersDb.clear();
  ReservationsDb.clear();
  FinesDb.clear();
  DbfFiles.clear();
  AddToLog("====== Start: " + TimestampText());
  ReportStatus("Preparing DBF files for import.");
  FindDbfFiles();
  if (LoansDb.empty() || LibraryDb.empty() || BorrowersDb.empty()) {
    // Counted like every other failure, so that a host can tell this run from a successful one.
    ++ErrorCnt;
    NoteFailure(MissingTablesCause(DataFolder, LibraryDb, LoansDb, BorrowersDb));
    ReportFailure("ERROR! Database files not found.");
    return;
  }
  ConvertAllTables();
  if (ErrorCnt > 0) {
    // The "Exception Error: " lines before it say why already.
    ReportStatus(std::to_string(ErrorCnt) + " errors converting dbf files! Upload Failed!");
    AddToLog("====== End: " + TimestampText());
    return;
  }
  ReportStatus("Creating a zip archive.");
  std::string reply;
  if (!PackAndPost(false, reply)) return;
  if (ErrorCnt == 0) {
    ReportStatus("Upload Completed Successfully.");
  } else {
    ReportFailure("Upload Failed! " + reply);
  }
  if (ErrorCnt == 0 && AcceptReservations) DownloadReservations();
  AddToLog("====== End: " + TimestampText());
}

}  // namespace shelvex::engine
