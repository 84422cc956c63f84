/*
 * Maps each PasswordFile to its file in the program folder, then reads, writes, stages or removes
 * it in the scrambled line format. A missing file means no password, so reading and removing treat
 * it as normal, while other filesystem errors throw.
 */
#include "engine/password_files.h"

#include <system_error>

#include "engine/program_folder.h"
#include "engine/scrambled_file.h"
#include "platform/error.h"

namespace shelvex::engine {

namespace fs = std::filesystem;

fs::path PasswordFilePath(const fs::path& home_dir, PasswordFile which) {
  return home_dir /
         (which == PasswordFile::kProgram ? kProgramPasswordFileName : kDataPasswordFileName);
}

std::string ReadPassword(const fs::path& home_dir, PasswordFile which) {
  const fs::path path = PasswordFilePath(home_dir, which);
  std::error_code error;
  if (!fs::exists(path, error)) {
    // exists reports false both when the file is missing and when the check itself fails. Only the
    // error code tells the two apart, so a failed check throws instead of passing for "no
    // password".
    if (error) throw OsError(path.string(), "cannot open", error.value());
    return {};
  }
  // Reading a folder gives no line at all, which would mean "no password".
  if (!fs::is_regular_file(path, error)) throw IoError(path.string() + ": not a password file");
  return ReadScrambledLine(path);
}

void WritePassword(const fs::path& home_dir, PasswordFile which, std::string_view ansi) {
  WriteScrambledLine(PasswordFilePath(home_dir, which), ansi);
}

platform::AtomicFileWriter StagePassword(const fs::path& home_dir, PasswordFile which,
                                         std::string_view ansi) {
  return StageScrambledLine(PasswordFilePath(home_dir, which), ansi);
}

void RemovePassword(const fs::path& home_dir, PasswordFile which) {
  const fs::path path = PasswordFilePath(home_dir, which);
  std::error_code error;
  fs::remove(path, error);
  // A missing file makes remove return false without setting the error code, so only a real
  // failure throws.
  if (error) throw OsError(path.string(), "cannot remove", error.value());
}

}  // namespace shelvex::engine
