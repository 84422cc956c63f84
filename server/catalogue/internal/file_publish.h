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

// A new empty generation folder "gen-XXXXXX" in `folder`, in which a catalogue is built; it is
// removed with its files when this object goes unless Publish() made it current first.
class BuildFolder final {
 public:
  explicit BuildFolder(std::filesystem::path folder);
  ~BuildFolder();
  BuildFolder(const BuildFolder&) = delete;
  BuildFolder& operator=(const BuildFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes the built files to disk, points the link "current" at this generation in one step (a
  // reader finds the old generation or the new one, whole) and removes the generation that was
  // current before. Throws IoError.
  void Publish();

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
  bool published_ = false;
};

// The generation folder that `folder`/current names; empty when there is none.
std::filesystem::path CurrentGeneration(const std::filesystem::path& folder);

// Removes what an interrupted writer left in `folder`: files being built and generations that are
// not current.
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
