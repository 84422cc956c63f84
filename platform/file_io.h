#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/atomic_file.h"

namespace shelvex::platform {

// Whole-file reads and writes. Every failure throws IoError with "path: cause".

std::string ReadFileBytes(const std::filesystem::path& path);

// Replaces `path` with `content` through an AtomicFileWriter (atomic_file.h): a crash never leaves
// half a file, and a failure leaves the old file as it was. A new file gets `permissions` (less the
// umask); an existing file keeps its own.
void ReplaceFile(const std::filesystem::path& path, std::string_view content,
                 std::filesystem::perms permissions = AtomicFileWriter::kReadWriteForAll);

// The same, but the file gets exactly `permissions`, whatever the umask and the old file's mode:
// for files whose readers are chosen on purpose (password files).
void ReplaceFileExactMode(const std::filesystem::path& path, std::string_view content,
                          std::filesystem::perms permissions);

// Appends `content` to `path` (created when missing) with one write, so that two processes
// appending lines at the same moment do not interleave within a line. A write that does not go
// out whole (a full disk) is cut off again and fails: no fragment stays behind.
void AppendToFile(const std::filesystem::path& path, std::string_view content);

// Creates or truncates `path` and writes `content`: for files whose partial state is acceptable
// (working copies).
void WriteFileBytes(const std::filesystem::path& path, std::string_view content);

}  // namespace shelvex::platform
