#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace shelvex::platform {

// Owns one open file descriptor and closes it when it goes. The destructor's close reports
// nothing; a writer that must hear whether its bytes reached the file calls Close. Reads and
// writes go on where an interrupted system call left off, and a failure throws OsError (error.h)
// "context: what (cause)", `context` being the name the caller gives the file in its messages.
// One thread at a time, except ReadAt, which may run on several threads at once.
class FileDescriptor final {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  // open(2) of `path` with `flags` and O_CLOEXEC. Not open when that failed, errno saying why.
  static FileDescriptor Open(const std::filesystem::path& path, int flags, unsigned mode = 0);

  bool is_open() const { return fd_ >= 0; }
  int get() const { return fd_; }

  // Writes all of `bytes` at the file position: OsError(context, "cannot write").
  void WriteAll(std::string_view bytes, std::string_view context) const;
  // Up to `count` bytes from the file position; 0 at the end of the file.
  std::size_t Read(char* out, std::size_t count, std::string_view context,
                   std::string_view what) const;
  // Up to `count` bytes from `offset`, fewer only where the file ends.
  std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count, std::string_view context,
                     std::string_view what) const;
  // Closes now: OsError(context, "cannot write") when close(2) reports a failure.
  void Close(std::string_view context);

 private:
  int fd_ = -1;
};

}  // namespace shelvex::platform
