#include "engine/internal/zip_extractor.h"

#include "engine/internal/zip_handle.h"
#include "platform/atomic_file.h"
#include "platform/error.h"

namespace shelvex::engine::internal {

namespace {

struct EntryInfo {
  zip_uint64_t index = 0;
  std::string name;  // bare name
  std::uint64_t size = 0;
  std::time_t mtime = 0;
};

class ZipFile final {
 public:
  ZipFile(const ZipHandle& zip, zip_uint64_t index) : file_(zip_fopen_index(zip.get(), index, 0)) {
    if (file_ == nullptr) throw Error(zip.Failure());
  }
  ~ZipFile() { zip_fclose(file_); }
  ZipFile(const ZipFile&) = delete;
  ZipFile& operator=(const ZipFile&) = delete;
  zip_file_t* get() const { return file_; }

 private:
  zip_file_t* file_;
};

// The entries to read, checked before any data is. Folder entries are left out.
std::vector<EntryInfo> ListEntries(const ZipHandle& zip, std::uint64_t limit) {
  const std::string context = zip.path().string() + ": ";
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  std::vector<EntryInfo> entries;
  std::uint64_t total = 0;
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    zip_stat_t status;
    if (zip_stat_index(zip.get(), index, 0, &status) != 0) throw Error(zip.Failure());
    const std::string stored = status.name;
    if (stored.ends_with('/') || stored.ends_with('\\')) continue;
    const std::size_t slash = stored.find_last_of("/\\");
    EntryInfo entry;
    entry.index = index;
    entry.name = slash == std::string::npos ? stored : stored.substr(slash + 1);
    // libzip hands names out as C strings, so a stored NUL would end the name early; the check
    // is kept for the day it does not.
    if (entry.name.empty() || entry.name == "." || entry.name == ".." ||
        entry.name.find('\0') != std::string::npos) {
      throw Error(context + "refused: the entry \"" + stored + "\" has no usable file name");
    }
    total += status.size;
    if (status.size > limit || total > limit) {
      throw Error(context + "refused: its entries would expand beyond " +
                  std::to_string(limit >> 20) + " MiB");
    }
    entry.size = status.size;
    entry.mtime = (status.valid & ZIP_STAT_MTIME) != 0 ? status.mtime : std::time(nullptr);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

std::vector<ExtractedEntry> ReadZipEntries(std::string_view bytes, const std::string& label,
                                           const std::string& password, std::uint64_t limit) {
  // libzip takes no bytes at all for an archive without entries; an empty reply is no archive.
  if (bytes.empty()) throw Error(label + ": empty, not a ZIP archive");
  const ZipHandle zip(bytes, label);
  if (!password.empty() && zip_set_default_password(zip.get(), password.c_str()) != 0) {
    throw Error(zip.Failure());
  }
  std::vector<ExtractedEntry> read;
  std::uint64_t total = 0;
  std::vector<char> buffer(1 << 16);
  for (const EntryInfo& entry : ListEntries(zip, limit)) {
    ZipFile file(zip, entry.index);
    ExtractedEntry& out = read.emplace_back();
    out.name = entry.name;
    out.mtime = entry.mtime;
    out.data.reserve(static_cast<std::size_t>(entry.size));
    for (;;) {
      const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
      if (got < 0) throw Error(label + ": " + entry.name + ": " + zip_file_strerror(file.get()));
      if (got == 0) break;
      // The sizes in the directory were checked already; this holds whatever the data says.
      total += static_cast<std::uint64_t>(got);
      if (total > limit) {
        throw Error(label + ": refused: its entries expand beyond " + std::to_string(limit >> 20) +
                    " MiB");
      }
      out.data.append(buffer.data(), static_cast<std::size_t>(got));
    }
  }
  return read;
}

void WriteExtractedEntries(const std::vector<ExtractedEntry>& entries,
                           const std::filesystem::path& folder) {
  for (const ExtractedEntry& entry : entries) {
    platform::AtomicFileWriter file(folder / entry.name);
    file.Write(entry.data);
    file.SetModificationTime(entry.mtime);
    file.Commit();
  }
}

}  // namespace shelvex::engine::internal
