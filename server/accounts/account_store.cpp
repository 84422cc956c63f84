/*
 * Keeps each account on disk as a folder of small files under the root and holds no state in
 * memory. Every method rebuilds its paths from the root and the user name, then reads or rewrites
 * the files directly. An upload is extracted into a folder from MakeStagingFolder, then either
 * ReplaceFiles swaps it in as the whole files folder, or MergeSettingsFiles moves only the
 * settings files across. SnapshotFiles gives a catalogue build a stable view through hard links.
 * Reservations move from the waiting list into delivered.txt and fetched.txt. StoreLock serialises
 * changes with flock, and FolderRemover deletes a temporary folder unless it is released.
 */
#include "server/accounts/account_store.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/error.h"
#include "server/internal/atomic_file.h"
#include "server/internal/text_escape.h"

namespace shelvex::host {

namespace fs = std::filesystem;

namespace {

constexpr char kAccountFile[] = "account.ini";
constexpr char kFilesFolder[] = "files";
constexpr char kWaitingFile[] = "reservations.txt";
constexpr char kDeliveredFile[] = "delivered.txt";
constexpr char kFetchedFile[] = "fetched.txt";
constexpr char kCatalogueFolder[] = "catalogue";
constexpr char kCoversFolder[] = "covers";

// Splits at each '\n', and a final newline adds no empty line: "a\nb\n" and "a\nb" both give
// {"a","b"}. "a\n\nb" keeps its empty middle line, and empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Ends every line with '\n', so an empty list gives empty text, and splitting the result gives the
// same lines back.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\n");
  return text;
}

void CreateFolders(const fs::path& folder) {
  std::error_code error;
  // create_directories reports no error when the folder already exists, so callers make it before
  // each use without checking first.
  fs::create_directories(folder, error);
  if (error) throw IoError(folder.string() + ": cannot create the folder: " + error.message());
}

// Borrowers' data lives in the account folders: nobody but the server's user may look inside.
void MakePrivate(const fs::path& folder) {
  // Save calls this on every write, so a mode loosened by hand on an existing folder is set back
  // to 0700.
  if (::chmod(folder.c_str(), 0700) != 0) {
    throw IoError(folder.string() + ": cannot make the folder private: " + std::strerror(errno));
  }
}

// A fetched.txt line: the time it was handed out, a tab, the reservation.
std::optional<std::pair<std::int64_t, std::string>> ParseFetched(const std::string& entry) {
  const std::size_t tab = entry.find('\t');
  // A tab at 0 means no time. More than 18 digits is refused so that time * 10 cannot overflow
  // int64, since 18 nines still fit. Example: "1700\tA12" gives (1700, "A12"). "-5\tA12" fails the
  // digit test below, and callers drop such lines.
  if (tab == 0 || tab == std::string::npos || tab > 18) return std::nullopt;
  std::int64_t time = 0;
  for (std::size_t i = 0; i < tab; ++i) {
    if (entry[i] < '0' || entry[i] > '9') return std::nullopt;
    time = time * 10 + (entry[i] - '0');
  }
  return std::make_pair(time, entry.substr(tab + 1));
}

void Rename(const fs::path& from, const fs::path& to) {
  // POSIX rename replaces an existing target file in one step, which lets MergeSettingsFiles
  // overwrite a settings file of the same name. It fails across file systems, and the staging
  // folders it moves lie inside the account's folder.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    throw IoError(to.string() + ": cannot move " + from.filename().string() +
                  " here: " + std::strerror(errno));
  }
}

}  // namespace

AccountStore::AccountStore(fs::path root) : root_(std::move(root)) {}

void AccountStore::CheckUserName(std::string_view user) {
  if (user.empty()) throw Error("--user: the user name is empty");
  for (char ch : user) {
    // Compared as 0 to 255, so every byte of a UTF-8 name from 0x80 up falls outside the printable
    // range.
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E) {
      throw Error("--user: \"" + internal::Printable(user) +
                  "\" holds a byte outside printable ASCII");
    }
    // Checked per byte after the range test, so the first offending byte decides which message is
    // thrown.
    if (c == '~' || c == ';') {
      throw Error("--user: \"" + std::string(user) + "\" holds \"" + std::string(1, ch) +
                  "\", which would split the status reply");
    }
  }
}

fs::path AccountStore::AccountFolder(std::string_view user) const {
  // Only builds the path; nothing is created or checked on disk.
  return root_ / "accounts" / internal::FolderNameFor(user);
}

fs::path AccountStore::FilesFolder(std::string_view user) const {
  return AccountFolder(user) / kFilesFolder;
}

fs::path AccountStore::CatalogueFolder(std::string_view user) const {
  return AccountFolder(user) / kCatalogueFolder;
}

fs::path AccountStore::CoversFolder(std::string_view user) const {
  return AccountFolder(user) / kCoversFolder;
}

std::optional<Account> AccountStore::Find(std::string_view user) const {
  // An empty name is refused before any path is built from it.
  if (user.empty()) return std::nullopt;
  fs::path path = AccountFolder(user) / kAccountFile;
  bool exists = false;
  std::string text = internal::ReadFileIfPresent(path, &exists);
  if (!exists) return std::nullopt;
  Account account = ParseAccount(text, path);
  // Folder names are unique per user name, so this only fails for a hand-edited file.
  if (account.user != user)
    throw Error(path.string() + ": holds the account \"" + account.user + "\"");
  return account;
}

std::vector<std::string> AccountStore::Users() const {
  std::vector<std::string> users;
  std::error_code error;
  const fs::path folder = root_ / "accounts";
  // The user name comes from each account.ini rather than from the folder name, since that is
  // FolderNameFor(user). Subfolders without an account.ini, such as one whose Save stopped early,
  // are skipped.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path path = it->path() / kAccountFile;
    bool exists = false;
    std::string text = internal::ReadFileIfPresent(path, &exists);
    if (exists) users.push_back(ParseAccount(text, path).user);
  }
  // A missing accounts folder means there are no accounts yet, so the result is an empty list
  // rather than an error.
  if (error && error != std::errc::no_such_file_or_directory) {
    throw IoError(folder.string() + ": cannot list the accounts: " + error.message());
  }
  std::sort(users.begin(), users.end());
  return users;
}

void AccountStore::Save(const Account& account) const {
  fs::path folder = AccountFolder(account.user);
  // Creating files/ also creates the account folder and the accounts folder above it. Both are
  // made private before account.ini is written.
  CreateFolders(folder / kFilesFolder);
  MakePrivate(folder.parent_path());
  MakePrivate(folder);
  internal::ReplaceFileAtomically(folder / kAccountFile, FormatAccount(account));
}

std::vector<std::string> AccountStore::ListFiles(std::string_view user) const {
  std::vector<std::string> names;
  std::error_code error;
  fs::path folder = FilesFolder(user);
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // Subfolders and other non-regular entries are left out. A failed type check sets `error`,
    // which ends the loop and throws below.
    if (it->is_regular_file(error)) names.push_back(it->path().filename().string());
  }
  if (error && error != std::errc::no_such_file_or_directory) {
    throw IoError(folder.string() + ": cannot list the files: " + error.message());
  }
  std::sort(names.begin(), names.end());
  return names;
}

fs::path AccountStore::MakeStagingFolder(std::string_view user) const {
  fs::path folder = AccountFolder(user);
  CreateFolders(folder);
  std::string name = (folder / "incoming-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place with unique characters and creates the folder with mode
  // 0700. That is why a writable std::string is passed rather than the path.
  if (::mkdtemp(name.data()) == nullptr) {
    throw IoError(folder.string() + ": cannot create a staging folder: " + std::strerror(errno));
  }
  return name;
}

fs::path AccountStore::SnapshotFiles(std::string_view user) const {
  fs::path folder = AccountFolder(user);
  CreateFolders(folder);
  std::string name = (folder / "snapshot-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) {
    throw IoError(folder.string() + ": cannot create a snapshot folder: " + std::strerror(errno));
  }
  const fs::path snapshot = name;
  // A throw anywhere below removes the half-filled snapshot; Release keeps it once every file is
  // in.
  FolderRemover remove_on_failure(snapshot);
  const fs::path files = FilesFolder(user);
  std::error_code error;
  for (fs::directory_iterator it(files, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const fs::path target = snapshot / it->path().filename();
    // A hard link shares the file's data. Because ReplaceFiles moves folders by rename and never
    // rewrites files in place, the snapshot keeps the old contents. Any link failure falls back to
    // a copy.
    if (::link(it->path().c_str(), target.c_str()) == 0) continue;
    std::error_code copy_error;
    fs::copy_file(it->path(), target, copy_error);
    if (copy_error) {
      throw IoError(target.string() + ": cannot copy " + it->path().string() + ": " +
                    copy_error.message());
    }
  }
  // A missing files folder gives an empty snapshot rather than a failure.
  if (error && error != std::errc::no_such_file_or_directory) {
    throw IoError(files.string() + ": cannot list the files: " + error.message());
  }
  remove_on_failure.Release();
  return snapshot;
}

void AccountStore::ReplaceFiles(std::string_view user, const fs::path& staging) const {
  fs::path files = FilesFolder(user);
  fs::path retired = AccountFolder(user) / "files.old";
  std::error_code error;
  // Clears a files.old left behind by an interrupted earlier call, since the rename into it below
  // would fail on a non-empty folder. Errors from both remove_all calls are ignored.
  fs::remove_all(retired, error);
  // exists() gives false when the check itself fails, which is then treated as there being no
  // previous files.
  bool had_files = fs::exists(files, error);
  if (had_files) Rename(files, retired);
  try {
    // After this succeeds, the staging path no longer exists, so a FolderRemover on it finds
    // nothing to remove.
    Rename(staging, files);
  } catch (const IoError&) {
    // Put the previous upload back so that a failed replacement loses nothing.
    if (had_files) ::rename(retired.c_str(), files.c_str());
    throw;
  }
  fs::remove_all(retired, error);
}

std::vector<std::string> AccountStore::MergeSettingsFiles(std::string_view user,
                                                          const fs::path& staging) const {
  fs::path files = FilesFolder(user);
  CreateFolders(files);
  std::vector<std::string> taken;
  std::error_code error;
  for (fs::directory_iterator it(staging, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    // Every other staged file stays in the staging folder for the caller to delete. If a rename
    // fails partway, the files already moved stay moved.
    if (!IsSettingsFile(name)) continue;
    Rename(it->path(), files / name);
    taken.push_back(name);
  }
  // Unlike the listings above, a missing staging folder is an error here too.
  if (error) throw IoError(staging.string() + ": cannot list the staged files: " + error.message());
  std::sort(taken.begin(), taken.end());
  return taken;
}

std::vector<std::string> AccountStore::WaitingReservations(std::string_view user) const {
  return SplitLines(internal::ReadFileIfPresent(AccountFolder(user) / kWaitingFile));
}

void AccountStore::AddReservations(std::string_view user,
                                   const std::vector<std::string>& lines) const {
  // A read-modify-write of the whole file, so two changes at once could lose one. Callers hold the
  // StoreLock, and duplicate lines are kept.
  std::vector<std::string> waiting = WaitingReservations(user);
  waiting.insert(waiting.end(), lines.begin(), lines.end());
  internal::ReplaceFileAtomically(AccountFolder(user) / kWaitingFile, JoinLines(waiting));
}

bool AccountStore::RemoveWaitingReservation(std::string_view user, std::string_view line) const {
  std::vector<std::string> waiting = WaitingReservations(user);
  const auto found = std::find(waiting.begin(), waiting.end(), line);
  // Only the first equal line goes; any duplicates stay, and the file is rewritten only when a
  // line was removed.
  if (found == waiting.end()) return false;
  waiting.erase(found);
  internal::ReplaceFileAtomically(AccountFolder(user) / kWaitingFile, JoinLines(waiting));
  return true;
}

void AccountStore::MarkReservationsDelivered(std::string_view user, std::int64_t now,
                                             std::int64_t last_upload) const {
  fs::path folder = AccountFolder(user);
  std::string waiting = internal::ReadFileIfPresent(folder / kWaitingFile);
  // With nothing waiting, fetched.txt is not pruned either.
  if (waiting.empty()) return;
  // The delivered lists first: a failure in between leaves a reservation in both lists, never in
  // neither.
  std::string delivered = internal::ReadFileIfPresent(folder / kDeliveredFile);
  // Plain concatenation keeps one reservation per line, because both texts end with a newline as
  // JoinLines writes them.
  internal::ReplaceFileAtomically(folder / kDeliveredFile, delivered + waiting);
  std::vector<std::string> fetched;
  for (std::string& entry : SplitLines(internal::ReadFileIfPresent(folder / kFetchedFile))) {
    const auto parsed = ParseFetched(entry);
    // Keeps only entries from `last_upload` on; unparseable lines are dropped. Example: with
    // last_upload 100, fetched "90\tA\n120\tB\n", waiting "C\n" and now 150, the result is
    // "120\tB\n150\tC\n".
    if (parsed && parsed->first >= last_upload) fetched.push_back(std::move(entry));
  }
  for (const std::string& line : SplitLines(waiting)) {
    fetched.push_back(std::to_string(now) + "\t" + line);
  }
  internal::ReplaceFileAtomically(folder / kFetchedFile, JoinLines(fetched));
  internal::ReplaceFileAtomically(folder / kWaitingFile, "");
}

std::vector<std::string> AccountStore::FetchedReservations(std::string_view user,
                                                           std::int64_t since) const {
  std::vector<std::string> lines;
  for (const std::string& entry :
       SplitLines(internal::ReadFileIfPresent(AccountFolder(user) / kFetchedFile))) {
    const auto parsed = ParseFetched(entry);
    // `since` is inclusive: with the file above and since 120, this gives {"B", "C"}.
    if (parsed && parsed->first >= since) lines.push_back(parsed->second);
  }
  return lines;
}

StoreLock::StoreLock(const AccountStore& store) {
  CreateFolders(store.root());
  fs::path path = store.root() / ".lock";
  // O_CLOEXEC keeps the descriptor, and with it the lock, out of programs started by exec. The
  // lock file is never removed.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0)
    throw IoError(path.string() + ": cannot open the lock file: " + std::strerror(errno));
  // A flock belongs to the open file description. Each StoreLock opens its own, so threads of one
  // process exclude each other as separate processes do. A signal during the wait retries.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int saved = errno;
    ::close(fd_);
    throw IoError(path.string() + ": cannot lock: " + std::strerror(saved));
  }
}

// Closing the descriptor releases the flock; no LOCK_UN is needed.
StoreLock::~StoreLock() { ::close(fd_); }

FolderRemover::~FolderRemover() {
  if (folder_.empty()) return;
  std::error_code error;
  // The error code keeps the destructor from throwing; a folder that cannot be removed is left as
  // it is.
  fs::remove_all(folder_, error);
}

}  // namespace shelvex::host
