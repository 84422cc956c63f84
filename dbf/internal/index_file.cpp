/*
 * Opens an index file for reading, recording its name and size at construction, and passes every
 * read through a bounds check against that size, so offsets taken from the file's own bytes cannot
 * reach past its end. Failures throw, with the file name as prefix. The free helpers read integers
 * from buffers already read, checking each position first, and test text taken from the file.
 */
#include "dbf/internal/index_file.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "platform/byte_order.h"
#include "platform/error.h"

namespace shelvex::dbf::internal {

namespace fs = std::filesystem;

IndexFile::IndexFile(const fs::path& path) : name_(path.filename().string()) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) throw OsError(name_, "cannot be opened", error.value());
  // A folder or device is refused here, before its size is taken and before it is opened.
  if (!fs::is_regular_file(status)) throw Error(name_ + ": is not a regular file");
  size_ = fs::file_size(path, error);
  if (error) throw OsError(name_, "cannot be opened", error.value());
  fd_ = platform::FileDescriptor::Open(path, O_RDONLY);
  if (!fd_.is_open()) throw OsError(name_, "cannot be opened", errno);
}

void IndexFile::CheckInside(std::uint64_t offset, std::uint64_t length,
                            std::string_view what) const {
  // Testing offset first keeps size_ - offset from underflowing, and this form cannot wrap around
  // for a huge offset. Example: size 2048, offset 1536, length 512 passes; length 513 fails.
  if (offset > size_ || length > size_ - offset) {
    Fail(std::string(what) + " at offset " + std::to_string(offset) +
         " lies past the end of the file (" + std::to_string(size_) + " bytes)");
  }
}

std::string IndexFile::Read(std::uint64_t offset, std::size_t length, std::string_view what) const {
  CheckInside(offset, length, what);
  std::string bytes(length, '\0');
  const std::string cannot_read =
      "cannot read " + std::string(what) + " at offset " + std::to_string(offset);
  // A file cut short since its size was taken gives fewer bytes than were there.
  if (fd_.ReadAt(offset, bytes.data(), length, name_, cannot_read) != length) {
    // A short read throws instead of returning the zero-filled tail of the buffer as if it were
    // file bytes.
    throw IoError(name_ + ": " + cannot_read);
  }
  return bytes;
}

void IndexFile::Fail(std::string_view cause) const {
  throw Error(name_ + ": " + std::string(cause));
}

namespace {

void CheckRange(std::string_view bytes, std::size_t at, std::size_t width) {
  if (at > bytes.size() || width > bytes.size() - at) {
    throw Error("index reader: field at " + std::to_string(at) + " lies outside a buffer of " +
                std::to_string(bytes.size()) + " bytes");
  }
}

}  // namespace

std::uint16_t Le16(std::string_view bytes, std::size_t at) {
  CheckRange(bytes, at, 2);
  return platform::Le16(bytes, at);
}

std::uint32_t Le32(std::string_view bytes, std::size_t at) {
  CheckRange(bytes, at, 4);
  return platform::Le32(bytes, at);
}

std::uint32_t Be32(std::string_view bytes, std::size_t at) {
  CheckRange(bytes, at, 4);
  return platform::Be32(bytes, at);
}

std::uint64_t LeN(std::string_view bytes, std::size_t at, std::size_t width) {
  // Eight bytes fill the 64-bit result; a wider field could not be returned whole.
  if (width == 0 || width > 8)
    throw Error("index reader: integer of " + std::to_string(width) + " bytes");
  CheckRange(bytes, at, width);
  return platform::LittleEndian(bytes.substr(at, width));
}

std::string TextField(std::string_view bytes) {
  const std::size_t end = bytes.find('\0');
  std::string_view text = bytes.substr(0, end);
  const std::size_t first = text.find_first_not_of(' ');
  // Empty or all-blank text, or text that starts with a zero byte, gives the empty string.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

bool IsTagName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Blanks, control bytes, DEL and bytes of 0x80 and above all fail, so "NAME 1" is no tag name.
    if (u <= 0x20 || u >= 0x7F) return false;
  }
  return true;
}

bool IsExpressionText(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Empty text passes, so a missing FOR condition is accepted and callers test emptiness
    // themselves.
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

}  // namespace shelvex::dbf::internal
