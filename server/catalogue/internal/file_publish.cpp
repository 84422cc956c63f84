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
  ::fchmod(fd, 0644);
  ::close(fd);
  path_ = name;
}

BuildFile::~BuildFile() {
  if (published_) return;
  std::error_code error;
  fs::remove(path_, error);
  // SQLite's journal, should a build have left one.
  fs::remove(path_.string() + "-journal", error);
}

void BuildFile::Publish() {
  SyncPath(path_, O_RDONLY);
  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    throw IoError(target_.string() + ": cannot replace: " + std::strerror(errno));
  }
  published_ = true;
  SyncPath(target_.parent_path(), O_RDONLY | O_DIRECTORY);
}

void RemoveLeftoverBuilds(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().find(kBuildingMark) != std::string::npos) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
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
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const int saved = errno;
      ::close(fd_);
      throw IoError(path.string() + ": cannot lock: " + std::strerror(saved));
    }
  }
}

WriterLock::~WriterLock() { ::close(fd_); }

}  // namespace shelvex::host::catalogue::internal
