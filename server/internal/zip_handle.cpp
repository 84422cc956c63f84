/*
 * Wraps a libzip archive in a move-only owner. OpenForReading records libzip's error code instead
 * of throwing, so callers test the handle and then ask error_code(). CreateInMemory builds an
 * archive over an in-memory buffer source. Entries are added through get(); then TakeBytes closes
 * the archive, which writes into that source, and reads the bytes back. The destructor discards an
 * archive still open and frees the kept source.
 */
#include "server/internal/zip_handle.h"

#include <cstdio>

#include "platform/error.h"

namespace shelvex::host::internal {

ZipHandle ZipHandle::OpenForReading(const std::filesystem::path& path) {
  ZipHandle handle;
  int error = ZIP_ER_OK;
  handle.archive_ = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  // No throw here: an empty handle carrying the code lets the caller tell a non-archive from other
  // failures.
  if (handle.archive_ == nullptr) handle.error_code_ = error;
  return handle;
}

ZipHandle ZipHandle::CreateInMemory() {
  ZipHandle handle;
  zip_error_t error;
  zip_error_init(&error);
  handle.memory_ = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (handle.memory_ != nullptr) {
    handle.archive_ = zip_open_from_source(handle.memory_, ZIP_TRUNCATE, &error);
    // Closing the archive releases its source; keep one reference, because the written bytes live
    // there.
    if (handle.archive_ != nullptr) zip_source_keep(handle.memory_);
  }
  if (handle.archive_ == nullptr) {
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error("reservation archive: cannot create it in memory: " + reason);
  }
  zip_error_fini(&error);
  return handle;
}

ZipHandle::ZipHandle(ZipHandle&& other) noexcept
    : archive_(other.archive_), memory_(other.memory_), error_code_(other.error_code_) {
  // The moved-from handle must not discard or free what this one now owns.
  other.archive_ = nullptr;
  other.memory_ = nullptr;
}

ZipHandle::~ZipHandle() {
  // An archive that TakeBytes has not closed is dropped without writing anything.
  if (archive_ != nullptr) zip_discard(archive_);
  if (memory_ != nullptr) zip_source_free(memory_);
}

std::string ZipHandle::TakeBytes() {
  if (archive_ == nullptr || memory_ == nullptr)
    throw Error("reservation archive: no archive to write");
  if (zip_close(archive_) != 0) {
    std::string reason = zip_strerror(archive_);
    throw Error("reservation archive: cannot write it: " + reason);
  }
  // zip_close has freed the archive. Clearing the pointer keeps the destructor from discarding it
  // again and makes a second TakeBytes throw. When zip_close fails, the pointer stays set and the
  // destructor discards the archive.
  archive_ = nullptr;
  std::string bytes;
  if (zip_source_open(memory_) != 0) throw Error("reservation archive: cannot read it back");
  // Reads the written bytes back in 64 KiB chunks until zip_source_read returns 0.
  char buffer[65536];
  for (;;) {
    zip_int64_t got = zip_source_read(memory_, buffer, sizeof buffer);
    if (got < 0) {
      zip_source_close(memory_);
      throw Error("reservation archive: cannot read it back");
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  zip_source_close(memory_);
  return bytes;
}

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace shelvex::host::internal
