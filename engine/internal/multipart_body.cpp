/*
 * Serves a multipart/form-data upload body around one file. The constructor opens the file, takes
 * its length once, and renders the head and tail text. Read then streams head, file bytes read on
 * demand, and tail as one sequence tracked by a single position, which Seek can move back for a
 * resend. ContentType carries the same boundary as the head and tail.
 */
#include "engine/internal/multipart_body.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/error.h"

namespace shelvex::engine::internal {

namespace {

// The file name goes between double quotes in a header line. Windows paths never hold a quote or a
// line break, Linux paths may: those bytes are escaped the way browsers do it, so that a folder
// name cannot end the quoted text or add header lines of its own.
std::string QuotedFileName(const std::string& path) {
  // Every byte other than a quote, CR or LF passes unchanged, so a"b becomes a%22b.
  std::string quoted;
  for (const char c : path) {
    if (c == '"') {
      quoted += "%22";
    } else if (c == '\r') {
      quoted += "%0D";
    } else if (c == '\n') {
      quoted += "%0A";
    } else {
      quoted += c;
    }
  }
  return quoted;
}

}  // namespace

std::string MakeBoundary(platform::DateTime local_now) {
  const platform::CivilDateTime now = platform::DecodeDateTime(local_now);
  char digits[32];
  // Each field is zero-padded, so in-range values always give 15 digits: 3 March 2024 14:05:09.007
  // becomes "030324140509007".
  std::snprintf(digits, sizeof digits, "%02d%02d%02d%02d%02d%02d%03d", now.month, now.day,
                now.year % 100, now.hour, now.minute, now.second, now.millisecond);
  return std::string("--------") + digits;
}

MultipartBody::MultipartBody(std::string boundary, const std::filesystem::path& file,
                             std::string_view media_type)
    : boundary_(std::move(boundary)), path_(file) {
  fd_ = platform::FileDescriptor::Open(file, O_RDONLY);
  if (!fd_.is_open()) throw OsError(file.string(), "cannot open for sending", errno);
  struct stat status {};
  if (::fstat(fd_.get(), &status) != 0) throw OsError(file.string(), "cannot read", errno);
  // The length is fixed here; size() and so the announced Content-Length depend on it even if the
  // file later grows.
  file_size_ = static_cast<std::uint64_t>(status.st_size);
  head_ = "--" + boundary_ + "\r\n" +
          "Content-Disposition: form-data; name=\"myfile\"; filename=\"" +
          QuotedFileName(file.string()) + "\"\r\n" + "Content-Type: " + std::string(media_type) +
          "\r\n\r\n";
  tail_ = "\r\n--" + boundary_ + "--\r\n";
}

std::string MultipartBody::ContentType() const {
  return "multipart/form-data; boundary=" + boundary_;
}

std::size_t MultipartBody::Read(char* buffer, std::size_t capacity) {
  std::size_t copied = 0;
  // Body offsets below head_.size() are head text, those below file_end are file bytes, and the
  // rest are tail. With a 100-byte head, a 1000-byte file and a 30-byte tail, position 1050 reads
  // file offset 950.
  const std::uint64_t file_end = head_.size() + file_size_;
  while (copied < capacity && position_ < size()) {
    char* out = buffer + copied;
    const std::size_t room = capacity - copied;
    std::size_t got = 0;
    if (position_ < head_.size()) {
      got = std::min<std::uint64_t>(room, head_.size() - position_);
      std::memcpy(out, head_.data() + position_, got);
    } else if (position_ < file_end) {
      const std::uint64_t offset = position_ - head_.size();
      const std::size_t wanted = std::min<std::uint64_t>(room, file_size_ - offset);
      got = fd_.ReadAt(offset, out, wanted, path_.string(), "cannot read while sending");
      // A short nonzero read is fine because the loop asks again; only zero before file_end means
      // the file shrank.
      if (got == 0) throw IoError(path_.string() + ": became shorter while it was being sent");
    } else {
      const std::uint64_t offset = position_ - file_end;
      got = std::min<std::uint64_t>(room, tail_.size() - offset);
      std::memcpy(out, tail_.data() + offset, got);
    }
    copied += got;
    position_ += got;
  }
  return copied;
}

bool MultipartBody::Seek(std::uint64_t offset) {
  // Seeking to exactly size() is allowed and makes the next Read return 0.
  if (offset > size()) return false;
  position_ = offset;
  return true;
}

}  // namespace shelvex::engine::internal
