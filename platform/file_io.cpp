/*
 * Whole-file helpers built on FileDescriptor and AtomicFileWriter, each reporting failures as
 * OsError with the path as context. The two Replace variants differ only in the writer's
 * permission mode and call its Write and then Commit. AppendToFile issues one O_APPEND write and
 * truncates a short write away again, while WriteFileBytes truncates and rewrites the file in
 * place. Writers end with Close so that a failing close(2) is reported rather than lost in the
 * destructor.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/file_descriptor.h"

namespace shelvex::platform {

namespace fs = std::filesystem;

namespace {

void Replace(const fs::path& path, std::string_view content, fs::perms permissions,
             AtomicFileWriter::Mode mode) {
  AtomicFileWriter file(path, permissions, mode);
  // Write must come before Commit; if Write throws, Commit is never reached.
  file.Write(content);
  file.Commit();
}

}  // namespace

std::string ReadFileBytes(const fs::path& path) {
  const std::string context = path.string();
  const FileDescriptor fd = FileDescriptor::Open(path, O_RDONLY);
  if (!fd.is_open()) throw OsError(context, "cannot open", errno);
  struct stat info {};
  // fstat(2) serves only to size the buffer: pipes and special files report no usable size, so
  // reading always continues until Read returns 0.
  if (::fstat(fd.get(), &info) != 0) throw OsError(context, "cannot read", errno);
  std::string content;
  if (S_ISREG(info.st_mode) && info.st_size > 0)
    content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  // The loop ends when Read returns 0 at end of file; the content grows by up to 64 KiB a pass.
  while (const std::size_t got = fd.Read(buffer, sizeof buffer, context, "cannot read")) {
    content.append(buffer, got);
  }
  return content;
}

void ReplaceFile(const fs::path& path, std::string_view content, fs::perms permissions) {
  Replace(path, content, permissions, AtomicFileWriter::Mode::kKeepExisting);
}

void ReplaceFileExactMode(const fs::path& path, std::string_view content, fs::perms permissions) {
  Replace(path, content, permissions, AtomicFileWriter::Mode::kExactly);
}

void AppendToFile(const fs::path& path, std::string_view content) {
  const std::string context = path.string();
  // With O_APPEND the system places each write at the file's current end, so concurrent appenders'
  // single writes do not overlap; 0666 is reduced by the umask.
  FileDescriptor fd = FileDescriptor::Open(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (!fd.is_open()) throw OsError(context, "cannot open for appending", errno);
  ssize_t written;
  do {
    written = ::write(fd.get(), content.data(), content.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) throw OsError(context, "cannot write", errno);
  if (static_cast<std::size_t>(written) != content.size()) {
    // A short write would leave half a line that the next one runs on from, and there is no safe
    // way to finish it without interleaving: cut it off again, unless another writer has appended
    // after it meanwhile.
    const off_t end = ::lseek(fd.get(), 0, SEEK_CUR);
    struct stat info {};
    // `end` is the offset just after this write. The file is truncated only while its size still
    // equals it, so a later writer's line is never cut. For example, a 100-byte file and a 50-byte
    // write that took 30 give end 130 and size 130, so the file is truncated to 100.
    if (end >= written && ::fstat(fd.get(), &info) == 0 && info.st_size == end) {
      static_cast<void>(::ftruncate(fd.get(), end - written));
    }
    // The ftruncate result is ignored and the call fails either way, giving a full device as the
    // cause.
    throw OsError(context, "cannot write", ENOSPC);
  }
  fd.Close(context);
}

void WriteFileBytes(const fs::path& path, std::string_view content) {
  const std::string context = path.string();
  FileDescriptor fd = FileDescriptor::Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!fd.is_open()) throw OsError(context, "cannot create", errno);
  fd.WriteAll(content, context);
  fd.Close(context);
}

}  // namespace shelvex::platform
