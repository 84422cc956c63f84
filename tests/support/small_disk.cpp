/*
 * Mounts a size-capped tmpfs on a test folder and can fill it to the last byte with one hidden
 * file, so a test can watch writes fail for lack of room and then get the room back.
 */
#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace shelvex::test_support {

namespace {

constexpr char kFiller[] = ".filler";

}  // namespace

SmallDisk::SmallDisk(std::filesystem::path folder, std::size_t bytes) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    throw std::runtime_error("mount tmpfs on " + folder_.string() + ": " + std::strerror(errno));
  }
}

// MNT_DETACH lets the unmount go through even while files inside are still open; its result is not
// checked.
SmallDisk::~SmallDisk() { ::umount2(folder_.c_str(), MNT_DETACH); }

void SmallDisk::Fill() {
  const int fd =
      ::open((folder_ / kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot fill " + folder_.string());
  const char block[4096] = {};
  // Whole blocks first, then single bytes, until not one more fits.
  for (std::size_t size = sizeof block; size > 0; size = size == 1 ? 0 : 1) {
    // size is 4096, then 1, then 0; each inner loop stops at the first short or failed write, so a
    // block that no longer fits is topped up byte by byte.
    while (::write(fd, block, size) == static_cast<ssize_t>(size)) {
    }
  }
  ::close(fd);
}

void SmallDisk::Free() { std::filesystem::remove(folder_ / kFiller); }

}  // namespace shelvex::test_support
