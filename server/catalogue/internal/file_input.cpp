/*
 * Reads a file front to back into one buffer whose unread bytes [begin_, end_) form the parser's
 * window. More() first slides the window to the buffer's start. It then doubles the buffer when
 * less than half a read size is free, and appends whatever one read returns.
 */
#include "server/catalogue/internal/file_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace shelvex::host::catalogue::internal {

namespace {
constexpr std::size_t kReadSize = 4 << 20;
}

FileInput::FileInput(const std::filesystem::path& path, std::string label)
    : label_(std::move(label)) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw IoError(label_ + ": cannot open: " + std::strerror(errno));
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  buffer_.resize(kReadSize);
}

FileInput::~FileInput() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileInput::More(std::size_t max_window) {
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    consumed_before_ += begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  // With 4 MiB reads, a 4 MiB buffer holding 3 MiB unread has 1 MiB free, under the 2 MiB mark, so
  // it grows to 8 MiB unless it has already reached max_window.
  if (buffer_.size() - end_ < kReadSize / 2) {
    if (buffer_.size() >= max_window) {
      throw Error(label_ + ": a piece of more than " + std::to_string(max_window >> 20) +
                  " MiB at byte " + std::to_string(offset()) + " is more than this reader takes");
    }
    buffer_.resize(buffer_.size() * 2);
  }
  while (true) {
    const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw IoError(label_ + ": cannot read: " + std::strerror(errno));
    end_ += static_cast<std::size_t>(got);
    return got > 0;
  }
}

}  // namespace shelvex::host::catalogue::internal
