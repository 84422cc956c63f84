/*
 * Writes a file whole through a temporary sibling that is synced and renamed over the target, and
 * reads a file whole, treating a missing one as empty. Other failures become IoError with the
 * path, the action and the system's error text. A small descriptor owner closes descriptors on
 * every exit, throws included.
 */
#include "server/internal/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/error.h"

namespace shelvex::host::internal {

namespace {

[[noreturn]] void ThrowErrno(const std::filesystem::path& path, const char* action) {
  throw IoError(path.string() + ": cannot " + action + ": " + std::strerror(errno));
}

// Writes all of `content` to `fd`, retrying short writes and interruptions.
bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

class Descriptor final {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view content) {
  // mkstemp replaces the six X's in place, hence the writable string. Keeping the file in the same
  // folder keeps the rename within one file system.
  std::string temp_name = path.string() + ".tmp-XXXXXX";
  Descriptor fd(::mkstemp(temp_name.data()));
  if (fd.get() < 0) ThrowErrno(path, "create a temporary file beside it");
  // Once a step fails, the later steps are skipped, and errno still holds that step's cause. It is
  // saved before close can change it.
  bool ok = ::fchmod(fd.get(), 0600) == 0 && WriteAll(fd.get(), content) && ::fsync(fd.get()) == 0;
  int saved_errno = errno;
  // release hands the descriptor over so the destructor does not close it again. A close failure
  // only counts when every earlier step succeeded, so the first cause is the one reported.
  if (::close(fd.release()) != 0 && ok) {
    ok = false;
    saved_errno = errno;
  }
  if (ok && ::rename(temp_name.c_str(), path.c_str()) == 0) return;
  // Here the rename itself failed, and its errno replaces the one saved before.
  if (ok) saved_errno = errno;
  ::unlink(temp_name.c_str());
  // Restored because unlink may have overwritten errno.
  errno = saved_errno;
  ThrowErrno(path, "write");
}

std::string ReadFileIfPresent(const std::filesystem::path& path, bool* exists) {
  if (exists != nullptr) *exists = false;
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // A missing file gives empty text with *exists left false, while any other open failure
    // throws.
    if (errno == ENOENT) return {};
    ThrowErrno(path, "open");
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(path, "read");
    }
    if (got == 0) break;
    content.append(buffer, static_cast<size_t>(got));
  }
  // Set only after the whole file was read, so an existing empty file still counts as present.
  if (exists != nullptr) *exists = true;
  return content;
}

}  // namespace shelvex::host::internal
