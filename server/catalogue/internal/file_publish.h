#pragma once

#include <filesystem>

namespace shelvex::host::catalogue::internal {

// A new empty file "<target>.new-XXXXXX" beside `target`, in which its replacement is built; it
// is removed when this object goes unless Publish() renamed it over the target first.
class BuildFile final {
 public:
  explicit BuildFile(std::filesystem::path target);
  ~BuildFile();
  BuildFile(const BuildFile&) = delete;
  BuildFile& operator=(const BuildFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes the built file to disk, renames it over the target in one step (readers see the old
  // file or the new one, never a mix) and makes the rename durable. Throws IoError.
  void Publish();

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
  bool published_ = false;
};

// Removes the build files that an interrupted writer left in `folder`.
void RemoveLeftoverBuilds(const std::filesystem::path& folder);

// An exclusive lock (flock) on `folder`/.lock, held for the life of the object: one writer per
// catalogue folder at a time, across threads and processes. Creates the folder when missing.
class WriterLock final {
 public:
  explicit WriterLock(const std::filesystem::path& folder);
  ~WriterLock();
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace shelvex::host::catalogue::internal
