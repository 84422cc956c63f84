#include "engine/internal/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/error.h"

namespace shelvex::engine::internal {

namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(100);

}  // namespace

bool RunLock::Acquire(const std::filesystem::path& lock_file, bool wait,
                      const std::atomic<bool>& stop) {
  if (depth_ > 0) {
    ++depth_;
    return true;
  }
  // Read-only is enough for flock, so a lock file made by another account of the group serves as
  // well; a new one takes the umask like every other file of the folder.
  platform::FileDescriptor file =
      platform::FileDescriptor::Open(lock_file, O_RDONLY | O_CREAT, 0666);
  if (!file.is_open()) throw OsError(lock_file.string(), "cannot open", errno);
  for (;;) {
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) break;
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EWOULDBLOCK && (!wait || stop.load())) return false;
    if (error != EWOULDBLOCK) throw OsError(lock_file.string(), "cannot lock", error);
    // Polled rather than blocking, so that a stop ends the wait.
    std::this_thread::sleep_for(kWaitStep);
  }
  file_ = std::move(file);
  depth_ = 1;
  return true;
}

void RunLock::Release() {
  if (depth_ == 0 || --depth_ > 0) return;
  // Closing the descriptor releases the lock.
  file_ = platform::FileDescriptor();
}

}  // namespace shelvex::engine::internal
