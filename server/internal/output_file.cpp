/*
 * Wraps a descriptor for a file it creates and keeps the first failure as text in error_. Write
 * loops over short writes and interruptions, and Close reports a failing close as a write failure.
 */
#include "server/internal/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shelvex::host::internal {

OutputFile::OutputFile(std::filesystem::path path) : path_(std::move(path)) {
  // O_EXCL makes the open fail when the file exists, so nothing is ever overwritten. 0600 limits
  // access to the owner.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) Failed("create");
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool OutputFile::Write(std::string_view bytes) {
  while (error_.empty() && !bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno != EINTR) Failed("write");
      // After EINTR this retries. After any other error, the loop ends because error_ is now set.
      continue;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return error_.empty();
}

bool OutputFile::Close() {
  if (fd_ >= 0) {
    int fd = fd_;
    // Cleared first so the destructor never closes the descriptor a second time.
    fd_ = -1;
    if (::close(fd) != 0 && error_.empty()) Failed("write");
  }
  return error_.empty();
}

void OutputFile::Failed(const char* action) {
  if (error_.empty()) error_ = path_.string() + ": cannot " + action + ": " + std::strerror(errno);
}

}  // namespace shelvex::host::internal
