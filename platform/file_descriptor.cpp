/*
 * Owns one descriptor number: a move hands it over and leaves -1 behind, so only one object ever
 * closes it. Each read and write loop retries calls interrupted by a signal (EINTR) and turns any
 * other errno into OsError with the caller's context. Open adds O_CLOEXEC, so the descriptor is
 * not inherited by programs this process executes. The destructor closes silently, and Close is
 * the only path that reports a failing close(2).
 */
#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/error.h"

namespace shelvex::platform {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this check a self-move would close fd_ first and then take the already closed number
  // back.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileDescriptor FileDescriptor::Open(const std::filesystem::path& path, int flags, unsigned mode) {
  // No check is made here: a failed open(2) yields -1, an object that is not open, and errno is
  // left for the caller to report.
  return FileDescriptor(::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode)));
}

void FileDescriptor::WriteAll(std::string_view bytes, std::string_view context) const {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write that takes nothing would never end: only a full device does that.
    if (written <= 0) throw OsError(context, "cannot write", written < 0 ? errno : ENOSPC);
    // A partial write is continued, not failed: for 10 bytes of which write(2) takes 4, the next
    // pass writes the remaining 6 from the new start.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::size_t FileDescriptor::Read(char* out, std::size_t count, std::string_view context,
                                 std::string_view what) const {
  for (;;) {
    const ssize_t got = ::read(fd_, out, count);
    // One successful call is enough, so the result may be fewer than `count` bytes; 0 means the
    // end of the file.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw OsError(context, what, errno);
  }
}

std::size_t FileDescriptor::ReadAt(std::uint64_t offset, char* out, std::size_t count,
                                   std::string_view context, std::string_view what) const {
  std::size_t done = 0;
  while (done < count) {
    // pread(2) leaves the shared file position alone, which is why several threads may read at
    // once; each pass reads from `offset + done`.
    const ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw OsError(context, what, errno);
    }
    // End of file: the bytes read so far are returned, fewer than `count`.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void FileDescriptor::Close(std::string_view context) {
  // The member is set to -1 before close(2) runs, so the destructor never closes the number a
  // second time, even when this throws.
  const int result = ::close(std::exchange(fd_, -1));
  if (result != 0) throw OsError(context, "cannot write", errno);
}

}  // namespace shelvex::platform
