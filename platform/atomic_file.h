#pragma once

#include <ctime>
#include <filesystem>
#include <string_view>

#include "platform/file_descriptor.h"

namespace shelvex::platform {

// The one way a file the user cares about is replaced, so that a crash never leaves half of it:
// the new bytes go to a temporary file beside it, "<name>.~<process>-<random>", which Commit
// flushes, syncs and renames over the file; Discard, or the destructor of a writer that was not
// committed, removes it and leaves the old file as it was. Temporary files that interrupted saves
// of the same file left behind (their process gone, or an hour old) are removed first.
//
// Every failure throws OsError (error.h) naming the target. Movable, so that a file can be written
// now and put in place later (a password the server has yet to accept). One thread at a time.
class AtomicFileWriter final {
 public:
  // How the new file's mode is chosen.
  enum class Mode {
    kKeepExisting,  // a new file gets `permissions` less the umask, a replaced one keeps its mode
    kExactly,       // the file gets exactly `permissions`, whatever the umask and the old file
  };
  static constexpr std::filesystem::perms kReadWriteForAll =
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
      std::filesystem::perms::group_read | std::filesystem::perms::group_write |
      std::filesystem::perms::others_read | std::filesystem::perms::others_write;

  // Creates the temporary file beside `target`. Refuses a target that is a folder.
  explicit AtomicFileWriter(std::filesystem::path target,
                            std::filesystem::perms permissions = kReadWriteForAll,
                            Mode mode = Mode::kKeepExisting);
  ~AtomicFileWriter();
  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  const std::filesystem::path& target() const { return target_; }

  // Appends `bytes` to what the file will hold.
  void Write(std::string_view bytes);
  // Gives the file the time stamp `when` (its content's own time, as an archive entry keeps it).
  void SetModificationTime(std::time_t when);
  // Puts the written bytes in place of the target. The writer is done afterwards.
  void Commit();
  // Removes the temporary file; the target stays as it was. Nothing happens after a Commit.
  void Discard() noexcept;

 private:
  std::filesystem::path target_;
  std::filesystem::path folder_;
  std::filesystem::path temporary_;
  FileDescriptor fd_;
  unsigned final_mode_ = 0;  // given to the file before it is renamed
  bool set_mode_ = false;
  bool done_ = false;
};

}  // namespace shelvex::platform
