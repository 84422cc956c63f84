#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/program_folder.h"
#include "platform/date_time.h"

namespace shelvex::engine {

namespace internal {
class HttpRequest;
class MultipartBody;
class RunLock;
struct Deadlines;
}  // namespace internal

// The hosting service's server, used when the options name none.
inline constexpr char kDefaultServerAddress[] = "www.velmora.example";
// Why a run that found another one going did nothing.
inline constexpr char kOtherRunCause[] = "another upload is running in this program folder";

// The engine object: the options and folders that every engine operation shares, the role tables of
// the last discovery, the error count and the status report. One instance per process, created by
// the host and kept until the process ends. The host configures it through the public fields and
// calls the operations directly.
//
// Thread safety: none, but for RequestStop. The object is used by one thread at a time (the
// manager's window thread or its upload worker, the service's scheduler); UpdateStatusProc is
// called on the thread that runs the operation.
//
// One run at a time per program folder: the full upload, the options-only upload and the
// reservation download hold the lock file HomeDir + "upload.lock" for their whole length, against
// other processes and other engines alike. A run that finds it taken waits when WaitForOtherRuns is
// set; otherwise it does nothing and fails with the cause kOtherRunCause.
//
// Each group of operations lives in its own source file: options_file.cpp (Init, LoadOptions,
// SaveOptions), activity_log.cpp (AddToLog, ReportStatus), discovery.cpp (FindDbfFiles),
// conversion_run.cpp (ConvertDbfToXml), archive.cpp (BuildArchive), web_client.cpp
// (the requests to the hosting server), reservations.cpp (DownloadReservations) and
// options_upload.cpp (UploadOptionsOnly).
//
// Every request goes to the server IPAdd on port "731", or on the port that the environment
// variable SHELVEX_SERVER_PORT names, or on the one written after the name ("host:8731"). An IPAdd
// that is no host name or address fails the request before anything is sent.
class TDataModule2 final {
 public:
  // The status receiver: gets every status text of an operation, on the thread that runs it.
  using StatusProc = std::function<void(const std::string&)>;
  // The steps of an upload that report their progress.
  enum class ProgressStep { kExport, kArchive, kUpload };
  // The progress receiver: now and then during an upload, the step, what it works on (the table's
  // file name while a table is exported, "xml.zip" while the archive is written and sent), how much
  // is done and how much there is (records of the table, bytes of the files packed, bytes of the
  // request sent), on the thread that runs the operation. Each step begins with a report of its
  // own; done equals total when the step's last piece is in hand, which is not yet its end. For a
  // progress display only: it must not throw, it never gets status texts and nothing of it goes to
  // the log.
  using ProgressProc = std::function<void(ProgressStep step, const std::string& item,
                                          std::uint64_t done, std::uint64_t total)>;
  // Where the current local date and time come from: the system clock unless a test sets another.
  using Clock = std::function<platform::DateTime()>;

  // The state after creation: every text empty, every number 0, every flag false and the day set
  // empty, except the three cover-image flags, which are true. Init then loads the options.
  TDataModule2();
  ~TDataModule2();
  TDataModule2(const TDataModule2&) = delete;
  TDataModule2& operator=(const TDataModule2&) = delete;

  // ---- Options (options_file.cpp) ----

  // Sets HomeDir (a "/" is added when missing), clears LastUpload and loads the options.
  void Init(const std::string& aHomeDir);
  // Reads HomeDir + "db_upl.ini" into the fields. Never fails: a missing file, section, key or a
  // bad value gives the default of that key.
  void LoadOptions();
  // Writes the fields to HomeDir + "db_upl.ini", keeping every other key and section of the file;
  // `isServ` adds last_date. Appends "/" to DataFolder when it lacks one. Throws IoError when the
  // file cannot be written; the file is then left as it was.
  void SaveOptions(bool isServ);

  // ---- Activity log and status (activity_log.cpp) ----

  // Appends `s` as one line to HomeDir + "<year>.txt" when IsLoggingOn. Throws IoError when the log
  // cannot be opened or written.
  void AddToLog(const std::string& s);

  // The timestamp of the run markers: the local date and time in the general date-time format.
  std::string TimestampText() const;
  // The current local date and time, from the clock.
  platform::DateTime Now() const;
  void SetClock(Clock clock);

  // ---- Discovery of the role tables (discovery.cpp) ----

  // Lists the candidate tables of DataFolder into DbfFiles (lower case) and sets the role names
  // that it finds: library and loans from the "z.dbf" name, reservations from an "r.dbf" name,
  // borrowers and fines from the layout definition files. Empties nothing: a role it does not find
  // keeps its value. Reports nothing.
  void FindDbfFiles();

  // ---- Conversion run (conversion_run.cpp) ----

  // The whole run: discovery, export of the role tables into HomeDir + "xml", the archive, the
  // upload and, when AcceptReservations, the reservation download. Reports every step; afterwards
  // ErrorCount is 0 exactly when every step succeeded. Throws IoError when a status line cannot be
  // logged, and when the archive cannot be opened for sending.
  void ConvertDbfToXml();

  // ---- Options-only upload (options_upload.cpp) ----

  // Copies the options and field-list files into the xml folder and uploads them (with whatever
  // *.ini, *.txt and *.lab files are there, and no *.xml) marked as options only. ErrorCount is 0
  // afterwards exactly when the server took them. Throws as ConvertDbfToXml does.
  void UploadOptionsOnly();

  // ---- Web server client (web_client.cpp) ----

  // Puts the library's site on line (`isStart`) or off line. Resets ErrorCount; on failure it is 1
  // and the result holds the server's answer when there was one other than "ok".
  std::string StartStop(bool isStart);
  // The server's status reply, or empty when the request failed (ErrorCount is then 1; it is reset
  // first).
  std::string ServerStatus();
  // Changes the account's data upload password from `pwd0` to `pwd1` (empty clears it); both are
  // 8-bit texts in the ANSI code page, as Pass. True exactly when the server answered "ok".
  // Leaves ErrorCount at 0.
  bool UploadPwd(const std::string& pwd0, const std::string& pwd1);
  // Splits a status reply "user~field0;field1;...": gives the part before the first "~" in `user`
  // and appends the fields to `list` (which is not emptied first); an empty last field is dropped.
  static void SplitStatusReply(const std::string& text, std::vector<std::string>& list,
                               std::string& user);

  // ---- Reservations (reservations.cpp) ----

  // What a reservation download did.
  struct ReservationResult {
    int added = 0;        // lines added to new_res.txt
    std::string failure;  // why the download or the merge failed; empty when neither did
  };

  // Fetches the new reservations and merges them into HomeDir + "data/new_res.txt" (found
  // whatever the case of its name): old lines first, each new line once, compared without regard
  // to case. The server hands each reservation out once, so the fetched lines are kept in
  // HomeDir + "reserve_kept.txt" from the moment they arrive until they are in new_res.txt; lines
  // kept by a download that could not merge them are merged first by the next one. A merge that
  // fails is logged. Reports no status, counts nothing and never throws: whatever goes wrong
  // leaves new_res.txt as it was.
  ReservationResult DownloadReservations();

  // ---- Stopping, and why an operation failed ----

  // Asks the operation in progress to end as soon as it safely can: no table, archive or request
  // starts after it, a request in flight is aborted, and a reservation merge finishes its write.
  // The step at hand then fails with the cause "stopped on request". Every later operation stops
  // the same way until ClearStop. May be called from any thread.
  void RequestStop();
  void ClearStop() { stop_requested_.store(false); }
  bool StopRequested() const { return stop_requested_.load(); }

  // Why the operation that ran last failed, for hosts to show: "connection refused by 127.0.0.1
  // port 731", "no answer within 60 s", "HTTP 503", the server's answer, "path: cause". Empty when
  // it did not fail. Operations that log also write it to the activity log, on the line
  // "Cause: " + the cause after their failure line.
  const std::string& LastFailure() const { return last_failure_; }
  // Logs that line, when there is a cause; for hosts whose own line names the failure.
  void LogFailureCause();

  // ---- Properties ----

  int ErrorCount() const { return ErrorCnt; }
  const std::string& UserDirectory() const { return HomeDir; }
  // The discovery's results, for hosts that show them (the role fields themselves are the engine's
  // own).
  const std::vector<std::string>& DbfFileList() const { return DbfFiles; }
  const std::string& LoansTable() const { return LoansDb; }
  const std::string& ReservationsTable() const { return ReservationsDb; }
  const std::string& BorrowersTable() const { return BorrowersDb; }
  const std::string& FinesTable() const { return FinesDb; }

 private:
  friend class TDataModule2TestAccess;

  // Hands `text` to UpdateStatusProc (when set), then to AddToLog. Whatever either throws reaches
  // the caller.
  void ReportStatus(const std::string& text);
  // Reports the failure line `text`, then logs the cause of the failure when there is one.
  void ReportFailure(const std::string& text);
  // Notes `cause` as the operation's failure cause (the first one noted wins).
  void NoteFailure(const std::string& cause);
  // A run that did not get the program folder's lock: counted, noted and, unless it was stopped
  // while waiting, reported.
  void RefuseRun();
  std::filesystem::path RunLockPath() const;

  // The Formula of the loan field (the borrowers table's name) or of the master-detail field (the
  // fines table's name up to the character with code 3) in the definition file `file_name`; empty
  // when there is none or the file cannot be read.
  static std::string FindLoanFormula(const std::filesystem::path& file_name);
  static std::string FindMasterDetailFormula(const std::filesystem::path& file_name);

  // The conversion step: ClearXmlFolder, then each role table's field names file and XML data
  // packet, then the options and field-list files. Each table that fails is logged and counted.
  void ConvertAllTables();
  // Creates the xml folder when missing and deletes every file in it (subfolders stay).
  void ClearXmlFolder();
  // Writes HomeDir + "xml/xml.zip" from the *.xml (unless `options_only`), *.ini, *.txt and *.lab
  // files of the xml folder, encrypted with Pass when it is set. Adds 1 to ErrorCnt when the
  // archive is not written; reports nothing.
  void BuildArchive(bool options_only);
  // The archive step and the upload of both kinds of upload: BuildArchive, then PostArchive. False
  // when no archive was made: the failure is reported and the end marker logged.
  bool PackAndPost(bool options_only, std::string& reply);
  // Posts HomeDir + "xml/xml.zip". On failure adds 1 to ErrorCnt and puts the server's answer into
  // `reply` when there was one (empty otherwise). Throws IoError when the archive cannot be opened.
  void PostArchive(bool opt, std::string& reply);
  // The lines of the reservations the server hands out now, or nullopt with `failure` set when
  // none arrived. Puts them into the kept file first (`kept` tells whether that worked), then
  // leaves the reply as xml/reserve.zip and its entries beside it.
  std::optional<std::vector<std::string>> FetchReservations(std::string& failure, bool& kept);
  // Merges the kept lines and `fetched` (when they could not be kept) into new_res.txt.
  void MergeReservations(const std::optional<std::vector<std::string>>& fetched, bool fetched_kept,
                         ReservationResult& result);
  // Logs a failure of the reservation download; a log that cannot be written changes nothing.
  void LogReservationFailure(const std::string& line);
  // One request to the server for `rest` (after the endpoint's address), through the proxy when
  // `proxied` (and UseProxy), posting `body` when given. The reply's bytes, or nullopt with the
  // cause in `failure`.
  std::optional<std::string> Send(const std::string& rest, const internal::Deadlines& deadlines,
                                  bool proxied, internal::MultipartBody* body,
                                  std::string& failure);
  // For requests that succeed with the answer "ok": counts and notes a failure, and gives the
  // server's other answer (as UTF-8) when there was one.
  std::string TakeOkAnswer(const std::optional<std::string>& answer, const std::string& failure);
  // "/cmd?user=" + the account + "&cmd=" + `command`.
  std::string CommandPath(const std::string& command) const;
  // Applies the proxy options to the request when UseProxy is set.
  void SetProxy(internal::HttpRequest& Http1) const;

  // "http://" + IPAdd + ":" + the server port + "/dar2ar.dll" + `rest`.
  std::string ServerAddress(const std::string& rest) const;
  // HomeDir + "xml", the working folder of a run.
  std::string XmlFolder() const;

  // Lower-case names of the candidate tables of the last discovery.
  std::vector<std::string> DbfFiles;
  std::string LoansDb;
  std::string BorrowersDb;
  std::string ReservationsDb;
  std::string FinesDb;
  std::int32_t ErrorCnt = 0;  // failures of the operation that ran last

 public:
  std::string HomeDir;     // program folder, ending in "/"
  std::string DataFolder;  // folder of the source tables, ending in "/" once loaded
  std::string LibraryDb;
  std::string IPAdd;
  std::string User;
  // Data upload password: bytes in the ANSI code page, never stored in the options file.
  std::string Pass;
  std::string Port;
  std::string Header;
  std::string Footer;
  bool AllowPatronInfo = false;
  bool AcceptReservations = false;
  std::uint8_t UploadDays = 0;  // bit d set for day d, 0 Sunday to 6 Saturday; every day is 127
  platform::DateTime UploadTime = 0;
  StatusProc UpdateStatusProc;
  ProgressProc UpdateProgressProc;  // not an option: set by the host, like UpdateStatusProc
  bool IsLoggingOn = false;
  // Set by the service: a run that finds another one going in the program folder waits for it.
  bool WaitForOtherRuns = false;
  platform::DateTime LastUpload = 0;
  bool GridImg = true;
  bool SelectedImg = true;
  bool LargeImg = true;
  bool UseProxy = false;
  std::string ProxyAddr;
  std::string ProxyPort;
  std::string ProxyUserName;
  std::string ProxyPwd;
  std::string LinkField;
  std::int32_t Layout = 0;
  std::int32_t GridFont = 0;

 private:
  Clock clock_;
  std::unique_ptr<internal::RunLock> run_lock_;
  std::atomic<bool> stop_requested_{false};
  std::string last_failure_;
};

}  // namespace shelvex::engine
