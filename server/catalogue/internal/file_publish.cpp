/*
 * Builds catalogue files and folders under temporary names and publishes them with rename.
 * BuildFile and BuildFolder delete their temporary name when destroyed unless Publish succeeded,
 * and they fsync around the rename. Generations are folders behind a "current" symlink, which
 * CurrentGeneration resolves. RemoveLeftoverBuilds clears interrupted builds, and WriterLock
 * serialises writers with flock.
 */
#include "server/catalogue/internal/file_publish.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/error.h"
#include "server/catalogue/internal/schema.h"

namespace shelvex::host::catalogue::internal {

namespace fs = std::filesystem;

namespace {

void SyncPath(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw IoError(path.string() + ": cannot open: " + std::strerror(errno));
  const int rc = ::fsync(fd);
  // errno is saved before close, because close may overwrite it.
  const int saved = errno;
  ::close(fd);
  if (rc != 0) throw IoError(path.string() + ": cannot write to disk: " + std::strerror(saved));
}

}  // namespace

BuildFile::BuildFile(fs::path target) : target_(std::move(target)) {
  std::string name = target_.string() + std::string(kBuildingMark) + "XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    throw IoError(target_.parent_path().string() +
                  ": cannot create a file: " + std::strerror(errno));
  }
  // A catalogue holds borrowers' data: the server's user alone reads it (mkstemp's 0600).
  ::close(fd);
  path_ = name;
}

BuildFile::~BuildFile() {
  if (published_) return;
  std::error_code error;
  // Errors are ignored here because a destructor must not throw.
  fs::remove(path_, error);
  // SQLite's journal, should a build have left one.
  fs::remove(path_.string() + "-journal", error);
}

void BuildFile::Publish() {
  // The contents are fsynced before the rename, so the target name never points at data that had
  // not reached the disk.
  SyncPath(path_, O_RDONLY);
  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    throw IoError(target_.string() + ": cannot replace: " + std::strerror(errno));
  }
  published_ = true;
  // The parent directory is synced so that the rename itself is durable.
  SyncPath(target_.parent_path(), O_RDONLY | O_DIRECTORY);
}

BuildFolder::BuildFolder(fs::path folder) : folder_(std::move(folder)) {
  std::string name = (folder_ / kGenerationPrefix).string() + "XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) {
    throw IoError(folder_.string() + ": cannot create a folder: " + std::strerror(errno));
  }
  path_ = name;  // mkdtemp's 0700, as the catalogue's files are private
}

BuildFolder::~BuildFolder() {
  if (published_) return;
  std::error_code error;
  fs::remove_all(path_, error);
}

void BuildFolder::Publish() {
  std::error_code error;
  // Each built file, then the folder, is fsynced before the link moves.
  for (const auto& entry : fs::directory_iterator(path_)) SyncPath(entry.path(), O_RDONLY);
  SyncPath(path_, O_RDONLY | O_DIRECTORY);
  // The previous generation is read before the switch, because afterwards the link names this one.
  const fs::path previous = CurrentGeneration(folder_);
  // A new link beside the old one, renamed over it: rename replaces a link in one step.
  const fs::path link = folder_ / (std::string(kCurrentLink) + std::string(kBuildingMark) +
                                   path_.filename().string());
  // A stale link left under this name would make symlink fail with EEXIST.
  fs::remove(link, error);
  // The link holds only the folder's name, a relative target inside `folder`.
  if (::symlink(path_.filename().c_str(), link.c_str()) != 0) {
    throw IoError(link.string() + ": cannot create the link: " + std::strerror(errno));
  }
  if (::rename(link.c_str(), (folder_ / kCurrentLink).c_str()) != 0) {
    const int saved = errno;
    fs::remove(link, error);
    throw IoError((folder_ / kCurrentLink).string() + ": cannot replace: " + std::strerror(saved));
  }
  published_ = true;
  SyncPath(folder_, O_RDONLY | O_DIRECTORY);
  // Readers that still have the old files open keep reading them until they refresh.
  if (!previous.empty() && previous != path_) fs::remove_all(previous, error);
}

fs::path CurrentGeneration(const fs::path& folder) {
  std::error_code error;
  const fs::path target = fs::read_symlink(folder / kCurrentLink, error);
  if (error || target.empty()) return {};
  // Only the last component is kept, so the result always lies inside `folder`.
  return folder / target.filename();
}

void RemoveLeftoverBuilds(const fs::path& folder) {
  const fs::path current = CurrentGeneration(folder);
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const bool building = name.find(kBuildingMark) != std::string::npos;
    // The live generation is spared, but any other generation folder is removed, so this must not
    // run while another writer is building.
    const bool old_generation = name.starts_with(kGenerationPrefix) && it->path() != current;
    if (building || old_generation) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
}

WriterLock::WriterLock(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw IoError(folder.string() + ": cannot create the folder: " + error.message());
  const fs::path path = folder / kLockFile;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) throw IoError(path.string() + ": cannot open: " + std::strerror(errno));
  // flock blocks until the lock is free and is retried after a signal. On any other error the
  // descriptor is closed here, because a throwing constructor gets no destructor call.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const int saved = errno;
      ::close(fd_);
      throw IoError(path.string() + ": cannot lock: " + std::strerror(saved));
    }
  }
}

// Closing the descriptor releases the lock.
WriterLock::~WriterLock() { ::close(fd_); }

}  // namespace shelvex::host::catalogue::internal
