#include "engine/internal/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/error.h"

namespace shelvex::engine::internal {

namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(100);

}  // namespace

RunLock::~RunLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool RunLock::Acquire(const std::filesystem::path& lock_file, bool wait,
                      const std::atomic<bool>& stop) {
  if (depth_ > 0) {
    ++depth_;
    return true;
  }
  // Read-only is enough for flock, so a lock file made by another account of the group serves as
  // well; a new one takes the umask like every other file of the folder.
  const int fd = ::open(lock_file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    throw IoError(lock_file.string() + ": cannot open (" + std::strerror(errno) + ")");
  }
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || !wait || stop.load()) {
      ::close(fd);
      if (error == EWOULDBLOCK) return false;
      throw IoError(lock_file.string() + ": cannot lock (" + std::strerror(error) + ")");
    }
    // Polled rather than blocking, so that a stop ends the wait.
    std::this_thread::sleep_for(kWaitStep);
  }
  fd_ = fd;
  depth_ = 1;
  return true;
}

void RunLock::Release() {
  if (depth_ == 0 || --depth_ > 0) return;
  // Closing the descriptor releases the lock.
  ::close(fd_);
  fd_ = -1;
}

}  // namespace shelvex::engine::internal
