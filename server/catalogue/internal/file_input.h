#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace shelvex::host::catalogue::internal {

// A file read front to back through one buffer that holds the unread part: the parser looks at
// Window(), takes what it has parsed with Consume(), and asks for More() when a piece runs past the
// window's end. The buffer grows only to fit the largest piece asked for at once.
class FileInput final {
 public:
  // Opens `path`; throws IoError "<label>: cause".
  FileInput(const std::filesystem::path& path, std::string label);
  ~FileInput();
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;

  std::string_view Window() const { return {buffer_.data() + begin_, end_ - begin_}; }
  void Consume(std::size_t bytes) { begin_ += bytes; }
  // Reads more of the file behind the window; false at the end of the file. Throws IoError, and
  // Error when the window would pass `max_window` bytes.
  bool More(std::size_t max_window);
  // Bytes of the file consumed before the window, for messages.
  std::size_t offset() const { return consumed_before_ + begin_; }

 private:
  std::string label_;
  int fd_ = -1;
  std::string buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t consumed_before_ = 0;
};

}  // namespace shelvex::host::catalogue::internal
