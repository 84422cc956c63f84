/*
 * Owns one libzip archive, opened from a file path or from bytes in memory, and turns every libzip
 * failure into an Error that names the path or label. Close writes the archive; the destructor
 * discards it if Close has not run or has failed.
 */
#include "engine/internal/zip_handle.h"

#include "platform/error.h"

namespace shelvex::engine::internal {

ZipHandle::ZipHandle(const std::filesystem::path& path, int flags) : path_(path) {
  int code = 0;
  archive_ = zip_open(path.c_str(), flags, &code);
  if (archive_ == nullptr) {
    zip_error_t error;
    // zip_open reports failure only as an integer code, so the code is wrapped in an error object
    // to get its text.
    zip_error_init_with_code(&error, code);
    const std::string message = path.string() + ": " + zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error(message);
  }
}

ZipHandle::ZipHandle(std::string_view bytes, const std::filesystem::path& label) : path_(label) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source != nullptr) {
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    // On success the archive owns the source; when opening fails, the source is still unowned and
    // must be freed here.
    if (archive_ == nullptr) zip_source_free(source);
  }
  if (archive_ == nullptr) {
    const std::string message = label.string() + ": " + zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error(message);
  }
  zip_error_fini(&error);
}

ZipHandle::~ZipHandle() {
  if (archive_ != nullptr) zip_discard(archive_);
}

void ZipHandle::Close() {
  if (zip_close(archive_) != 0) {
    const std::string message = Failure();
    // A failed zip_close leaves the archive open, so it is discarded, and the null pointer stops
    // the destructor from discarding it a second time.
    zip_discard(archive_);
    archive_ = nullptr;
    throw Error(message);
  }
  archive_ = nullptr;
}

std::string ZipHandle::Failure() const { return path_.string() + ": " + zip_strerror(archive_); }

}  // namespace shelvex::engine::internal
