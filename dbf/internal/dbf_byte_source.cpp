/*
 * Supplies table and memo bytes by offset, either from a file descriptor opened read-only or from
 * a string held in memory, both behind ByteSource. FileLabel gives the name that begins every
 * error message.
 */
#include "dbf/internal/dbf_byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace shelvex::dbf::internal {

std::string FileLabel(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  // A path with no file name part falls back to the whole path, so the label is empty only for an
  // empty path.
  return name.empty() ? path.string() : name;
}

FileByteSource::FileByteSource(const std::filesystem::path& path) : name_(FileLabel(path)) {
  // Read-only from the start: nothing here ever writes a table, and a read-only file must open too.
  fd_ = platform::FileDescriptor::Open(path, O_RDONLY);
  if (!fd_.is_open()) {
    // A missing file gets its own plain message; any other open failure carries errno through
    // OsError.
    if (errno == ENOENT) throw Error(name_ + ": the file does not exist");
    throw OsError(name_, "cannot open the file", errno);
  }
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) throw OsError(name_, "cannot read the file", errno);
  // Folders and other non-regular files are refused here, before any read.
  if (S_ISDIR(info.st_mode)) throw Error(name_ + ": is a folder, not a file");
  if (!S_ISREG(info.st_mode)) throw Error(name_ + ": is not a regular file");
  // The size is taken once; later reads past a shrunken end come back short.
  size_ = static_cast<std::uint64_t>(info.st_size);
}

std::size_t FileByteSource::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
  return fd_.ReadAt(offset, out, count, name_, "cannot read the file");
}

std::size_t MemoryByteSource::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
  // An offset at or past the end reads nothing; otherwise the count is clipped, so with 10 bytes
  // held, offset 8 and count 5 copy 2.
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - offset);
  std::memcpy(out, bytes_.data() + offset, n);
  return n;
}

}  // namespace shelvex::dbf::internal
