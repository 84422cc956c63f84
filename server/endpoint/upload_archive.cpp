/*
 * Unpacks an uploaded ZIP into one flat folder in two passes. The first pass stats every entry and
 * cuts its name to a bare file name, then checks for duplicates, checks encryption against the
 * account's password and checks the declared sizes. The second pass copies each planned entry
 * through CopyEntry, which counts the bytes actually inflated against what is left of the size
 * budget. Every refusal goes through a Refusal, which throws UploadRefused with the archive's name
 * in front of the cause; write failures throw IoError instead.
 */
#include "server/endpoint/upload_archive.h"

#include <optional>
#include <set>

#include "server/internal/output_file.h"
#include "server/internal/text_escape.h"
#include "server/internal/zip_handle.h"

namespace shelvex::host {

namespace {

using internal::Printable;

class Refusal {
 public:
  explicit Refusal(std::string_view archive_name)
      : prefix_("ERROR: " + std::string(archive_name) + ": ") {}
  // Marked noreturn, so a call to refuse(...) acts like a throw. Code after it, such as
  // dereferencing bare, runs only when refuse was not called.
  [[noreturn]] void operator()(const std::string& cause) const {
    throw UploadRefused(prefix_ + cause);
  }

 private:
  std::string prefix_;
};

// Entry names come from the upload, so they go through Printable with a limit of 120 before they
// appear in a reply.
std::string Quoted(std::string_view name) { return "\"" + Printable(name, 120) + "\""; }

// Closes the opened entry however CopyEntry leaves, including through the exceptions refuse
// throws. It cannot be copied, so the handle is closed exactly once.
class ZipFile final {
 public:
  explicit ZipFile(zip_file_t* file) : file_(file) {}
  ~ZipFile() {
    if (file_ != nullptr) zip_fclose(file_);
  }
  ZipFile(const ZipFile&) = delete;
  ZipFile& operator=(const ZipFile&) = delete;
  zip_file_t* get() const { return file_; }

 private:
  zip_file_t* file_;
};

// An entry counts as encrypted only when libzip filled in its method and that method is not none.
// A stat without the field reads as unencrypted.
bool IsEncrypted(const zip_stat_t& stat) {
  return (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
}

// Copies one opened entry into `path`; gives the bytes written. The CRC is checked by libzip at the
// end of the data, which is also where a wrong traditional password shows on a stored entry.
std::uint64_t CopyEntry(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat,
                        const std::string& bare, const std::filesystem::path& path,
                        std::uint64_t budget, const Refusal& refuse) {
  ZipFile entry(zip_fopen_index(archive, index, 0));
  if (entry.get() == nullptr) {
    // When opening the entry fails, the cause is kept on the archive, not on an entry handle.
    int code = zip_error_code_zip(zip_get_error(archive));
    if (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD) {
      refuse("the archive could not be opened with the data password");
    }
    if (code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_ENCRNOTSUPP) {
      refuse("entry " + Quoted(bare) + ": " + internal::ZipErrorText(code));
    }
    refuse("the archive is damaged: entry " + Quoted(bare) + ": " + internal::ZipErrorText(code));
  }
  internal::OutputFile out(path);
  std::uint64_t total = 0;
  char buffer[65536];
  for (;;) {
    zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
    if (got < 0) {
      int code = zip_error_code_zip(zip_file_get_error(entry.get()));
      // With a traditional password the check byte lets one wrong password in 256 through; the data
      // then fails its CRC or does not inflate.
      if (IsEncrypted(stat) && (code == ZIP_ER_CRC || code == ZIP_ER_ZLIB)) {
        refuse("the archive could not be opened with the data password");
      }
      refuse("the archive is damaged: entry " + Quoted(bare) + ": " + internal::ZipErrorText(code));
    }
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    // The check uses the bytes actually inflated. An entry that declares a small size but inflates
    // to more is stopped as soon as it passes the budget that earlier entries left.
    if (total > budget) refuse("the archive's files are larger than this server takes");
    if (!out.Write(std::string_view(buffer, static_cast<std::size_t>(got)))) {
      throw IoError(out.error());
    }
  }
  if (!out.Close()) throw IoError(out.error());
  return total;
}

}  // namespace

std::optional<std::string> BareEntryName(std::string_view entry_name) {
  if (entry_name.empty() || entry_name.front() == '/' || entry_name.front() == '\\')
    return std::nullopt;
  if (entry_name.size() >= 2 && entry_name[1] == ':') return std::nullopt;
  std::string component;
  for (char ch : entry_name) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return std::nullopt;
    if (ch == '/' || ch == '\\') {
      if (component == "..") return std::nullopt;
      component.clear();
    } else {
      component += ch;
    }
  }
  // A final "." or ".." has no separator after it, so the loop never tests it; it is checked here
  // instead.
  if (component == "." || component == "..") return std::nullopt;
  return component;  // empty when the name ends with a separator: a folder entry
}

std::vector<ExtractedFile> ExtractUpload(const std::filesystem::path& archive,
                                         std::string_view archive_name, const std::string& password,
                                         const std::filesystem::path& target,
                                         const UploadLimits& limits) {
  Refusal refuse(archive_name);
  internal::ZipHandle zip = internal::ZipHandle::OpenForReading(archive);
  if (!zip) {
    if (zip.error_code() == ZIP_ER_NOZIP || zip.error_code() == ZIP_ER_INCONS) {
      refuse("the upload is not a ZIP archive, or it is damaged");
    }
    refuse("the archive cannot be opened: " + internal::ZipErrorText(zip.error_code()));
  }
  // The password is set once for the whole archive, so every entry opened later is decrypted with
  // it.
  if (!password.empty()) zip_set_default_password(zip.get(), password.c_str());

  zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_entries) {
    refuse("the archive holds more than " + std::to_string(limits.max_entries) + " entries");
  }

  // Check every entry before writing anything: names, encryption and the declared sizes.
  struct Planned {
    zip_uint64_t index;
    zip_stat_t stat;
    std::string bare;
  };
  std::vector<Planned> planned;
  std::set<std::string> names;
  std::uint64_t declared = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip.get(), i, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
      refuse("the archive is damaged: entry " + std::to_string(i) + " cannot be read");
    }
    std::optional<std::string> bare = BareEntryName(stat.name);
    if (!bare) refuse("entry " + Quoted(stat.name) + " has a name that is not a plain file name");
    // Folder entries are dropped before they count toward the names or the declared sizes.
    if (bare->empty()) continue;
    // Two entries in different folders with the same last name would land on one file in the
    // target, so a repeated bare name refuses the upload.
    if (!names.insert(*bare).second) refuse("two entries are stored as " + Quoted(*bare));
    if (password.empty() && IsEncrypted(stat)) {
      refuse("the archive is encrypted, but the account has no data password");
    }
    if (!password.empty() && !IsEncrypted(stat)) {
      refuse("entry " + Quoted(*bare) + " is not encrypted, but the account has a data password");
    }
    // The declared sum is only a first check. A size libzip does not report adds nothing here;
    // CopyEntry enforces the real total.
    if ((stat.valid & ZIP_STAT_SIZE) != 0) declared += stat.size;
    planned.push_back({i, stat, *bare});
  }
  if (planned.empty()) refuse("the archive holds no files");
  if (declared > limits.max_total_bytes)
    refuse("the archive's files are larger than this server takes");

  std::vector<ExtractedFile> extracted;
  // Each entry may use what the earlier ones left. With 100 MB allowed and a first entry of 30 MB,
  // the second may inflate to 70 MB. CopyEntry refuses once its total passes the budget, so the
  // subtraction below cannot go below zero.
  std::uint64_t budget = limits.max_total_bytes;
  for (const Planned& entry : planned) {
    std::uint64_t size = CopyEntry(zip.get(), entry.index, entry.stat, entry.bare,
                                   target / entry.bare, budget, refuse);
    budget -= size;
    extracted.push_back({entry.bare, size});
  }
  return extracted;
}

}  // namespace shelvex::host
