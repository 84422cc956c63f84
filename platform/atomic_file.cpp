#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <random>
#include <string>
#include <utility>

#include "platform/error.h"

namespace shelvex::platform {

namespace fs = std::filesystem;

namespace {

mode_t ModeBits(fs::perms permissions) { return static_cast<mode_t>(permissions) & 07777; }

std::string RandomSuffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kAlphabet) - 2);
  std::string suffix;
  for (int i = 0; i < 8; ++i) suffix += kAlphabet[pick(random)];
  return suffix;
}

// A save's temporary file is "<name>.~<pid>-<random>": the writer's process number lets a later
// save tell the leftover of an interrupted one (its writer is gone) from a save in progress.
std::string TemporaryPrefix(const fs::path& path) { return path.filename().string() + ".~"; }

bool ProcessRunning(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Removes the temporary files that interrupted saves of `path` left beside it: those whose writer
// is no longer running, and any older than an hour (a writer on another computer sharing the
// folder, or a process number used again since).
void RemoveLeftovers(const fs::path& folder, const fs::path& path) {
  const std::string prefix = TemporaryPrefix(path);
  const auto now = fs::file_time_type::clock::now();
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    pid_t pid = 0;
    const auto [stop, failed] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    const bool ours = dash != std::string::npos && dash > 0 && failed == std::errc() &&
                      stop == rest.data() + dash && rest.size() - dash - 1 == 8;
    if (!ours) continue;
    std::error_code stat_error;
    const auto written = fs::last_write_time(it->path(), stat_error);
    const bool old = !stat_error && now - written > std::chrono::hours(1);
    if (!ProcessRunning(pid) || old) fs::remove(it->path(), stat_error);
  }
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(fs::path target, fs::perms permissions, Mode mode)
    : target_(std::move(target)),
      folder_(target_.has_parent_path() ? target_.parent_path() : fs::path(".")) {
  const std::string context = target_.string();
  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw OsError(context, "cannot replace", EISDIR);
  RemoveLeftovers(folder_, target_);

  // O_EXCL with a name of our own instead of mkstemp: the kernel then applies the umask to a new
  // file's mode, and O_EXCL refuses to follow a link planted under that name.
  const std::string prefix = TemporaryPrefix(target_) + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100 && !fd_.is_open(); ++attempt) {
    temporary_ = folder_ / (prefix + RandomSuffix());
    fd_ = FileDescriptor::Open(temporary_, O_WRONLY | O_CREAT | O_EXCL, ModeBits(permissions));
    if (!fd_.is_open() && errno != EEXIST) {
      throw OsError(context, "cannot create a temporary file beside it", errno);
    }
  }
  if (!fd_.is_open()) throw OsError(context, "cannot create a temporary file beside it", EEXIST);
  set_mode_ = mode == Mode::kExactly || exists;
  final_mode_ = mode == Mode::kExactly ? ModeBits(permissions) : existing.st_mode & 07777;
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : target_(std::move(other.target_)),
      folder_(std::move(other.folder_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::move(other.fd_)),
      final_mode_(other.final_mode_),
      set_mode_(other.set_mode_),
      done_(std::exchange(other.done_, true)) {}

void AtomicFileWriter::Write(std::string_view bytes) { fd_.WriteAll(bytes, target_.string()); }

void AtomicFileWriter::SetModificationTime(std::time_t when) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  if (::futimens(fd_.get(), times) != 0) {
    throw OsError(target_.string(), "cannot set its time stamp", errno);
  }
}

void AtomicFileWriter::Commit() {
  const std::string context = target_.string();
  try {
    if (set_mode_ && ::fchmod(fd_.get(), static_cast<mode_t>(final_mode_)) != 0) {
      throw OsError(context, "cannot keep its mode", errno);
    }
    if (::fsync(fd_.get()) != 0) throw OsError(context, "cannot write", errno);
    fd_.Close(context);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      throw OsError(context, "cannot replace", errno);
    }
  } catch (...) {
    Discard();
    throw;
  }
  done_ = true;
  // Make the rename itself durable; the new content is in place already, so a failure here is not
  // reported.
  const FileDescriptor folder = FileDescriptor::Open(folder_, O_RDONLY | O_DIRECTORY);
  if (folder.is_open()) ::fsync(folder.get());
}

void AtomicFileWriter::Discard() noexcept {
  if (done_) return;
  done_ = true;
  fd_ = FileDescriptor();
  ::unlink(temporary_.c_str());
}

}  // namespace shelvex::platform
