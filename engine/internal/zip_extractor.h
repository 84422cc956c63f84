#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace shelvex::engine::internal {

// The most that the entries of one archive may expand to, all together.
inline constexpr std::uint64_t kMaxExtractedBytes = 256ull << 20;

// One file entry of an archive, read whole.
struct ExtractedEntry {
  std::string name;  // the bare name: the part after the last "/" or "\"
  std::string data;
  std::time_t mtime = 0;
};

// Reads every file entry of the archive held in `bytes`, as unzip does: a directory that is
// consistent enough to be found is enough (trailing bytes after it, as some servers add, do not
// matter). `password` opens encrypted entries (an empty one opens none); each entry's CRC is
// checked, which ends the one wrong password in about 256 that the traditional encryption's check
// byte lets through. Folder entries are passed over.
//
// Refuses an archive that holds a name whose bare part is empty, "." or "..", or whose entries
// would expand beyond `limit` bytes, before reading any data. Throws Error "`label`: cause".
std::vector<ExtractedEntry> ReadZipEntries(std::string_view bytes, const std::string& label,
                                           const std::string& password,
                                           std::uint64_t limit = kMaxExtractedBytes);

// Writes each entry into `folder` under its name, replacing a file of that name through an
// AtomicFileWriter, so that it is replaced only once written whole. The file gets the entry's time
// stamp, and the mode of the file it replaces or the process's umask, never a mode stored in the
// archive. Throws Error "path: cause" at the first failure; entries written before it stay.
void WriteExtractedEntries(const std::vector<ExtractedEntry>& entries,
                           const std::filesystem::path& folder);

}  // namespace shelvex::engine::internal
