#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/atomic_file.h"

namespace shelvex::engine {

// The manager's two passwords, each kept in a file of its own in the program folder in the
// scrambled line format (scrambled_file.h). Passwords are 8-bit texts in the ANSI code page. The
// manager, the command line and the upload service read and write them here.

enum class PasswordFile {
  kProgram,  // "shelvexexe.p": guards opening the manager
  kData,     // "lantern.p": protects the upload archive and opens the reservations
};

std::filesystem::path PasswordFilePath(const std::filesystem::path& home_dir, PasswordFile which);

// The password the file holds; empty when there is no such file (no password). Throws IoError when
// the file is there but cannot be read, a folder of that name included: taking that for "no
// password" would open the manager without a login, or send an upload unprotected.
std::string ReadPassword(const std::filesystem::path& home_dir, PasswordFile which);

// Replaces the file with `ansi`. Throws IoError when it cannot be written; the old file stays.
void WritePassword(const std::filesystem::path& home_dir, PasswordFile which,
                   std::string_view ansi);
// The same, written beside the file but not yet in its place: Commit puts it there (once the
// server has taken the password), Discard or dropping the writer leaves the old file.
platform::AtomicFileWriter StagePassword(const std::filesystem::path& home_dir, PasswordFile which,
                                         std::string_view ansi);

// Removes the file: no password. A file that is not there is no failure. Throws OsError.
void RemovePassword(const std::filesystem::path& home_dir, PasswordFile which);

}  // namespace shelvex::engine
