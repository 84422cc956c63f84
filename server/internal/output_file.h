#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace shelvex::host::internal {

// A new file written front to back (an extracted entry, a received archive). The first failure is
// kept with its cause, and later writes are skipped, so that a caller that cannot stop (data
// arriving from the network) reports it once at the end. The descriptor is closed with the object.
class OutputFile final {
 public:
  // Creates `path`, which must not exist yet.
  explicit OutputFile(std::filesystem::path path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False once anything failed, creating the file included.
  bool Write(std::string_view bytes);
  // Closes the file; false when it or anything before failed.
  bool Close();
  // "`path`: cannot create|write: cause" for the first failure; empty while all is well.
  const std::string& error() const { return error_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  void Failed(const char* action);

  std::filesystem::path path_;
  int fd_ = -1;
  std::string error_;
};

}  // namespace shelvex::host::internal
