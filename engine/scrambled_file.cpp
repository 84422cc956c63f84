#include "engine/scrambled_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/error.h"
#include "platform/file_descriptor.h"

namespace shelvex::engine {

namespace {

constexpr unsigned char kKey[] = {0x1E, 0x02, 0x17, 0x0B, 0x6D, 0x57, 0x3F, 0x66, 0x1A};
constexpr char kEndOfFile = 26;

// The first line as a Windows text-file reader takes it: LF or CR LF ends it, byte 26 marks
// the end of the file, and a CR that no LF follows is dropped.
std::string FirstLine(std::string_view bytes) {
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char byte = bytes[i];
    if (byte == '\n' || byte == kEndOfFile) break;
    if (byte == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') break;
      continue;
    }
    line += byte;
  }
  return line;
}

}  // namespace

void ScrambleText(std::string& text) {
  std::size_t key_at = 0;
  for (char& byte : text) {
    byte = static_cast<char>(static_cast<unsigned char>(byte) ^ kKey[key_at]);
    key_at = (key_at + 1) % sizeof kKey;
  }
}

platform::AtomicFileWriter StageScrambledLine(const std::filesystem::path& path,
                                              std::string_view text) {
  std::string line(text);
  ScrambleText(line);
  line += "\r\n";
  // Readable by the librarians who share a group folder (setgid, as the package makes it), else by
  // the owner alone; never by others.
  namespace fs = std::filesystem;
  struct stat folder {};
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const bool shared = ::stat(parent.c_str(), &folder) == 0 && (folder.st_mode & S_ISGID) != 0;
  fs::perms mode = fs::perms::owner_read | fs::perms::owner_write;
  if (shared) mode |= fs::perms::group_read | fs::perms::group_write;
  platform::AtomicFileWriter file(path, mode, platform::AtomicFileWriter::Mode::kExactly);
  file.Write(line);
  return file;
}

void WriteScrambledLine(const std::filesystem::path& path, std::string_view text) {
  StageScrambledLine(path, text).Commit();
}

std::string ReadScrambledLine(const std::filesystem::path& path) {
  const std::string context = path.string();
  const platform::FileDescriptor file = platform::FileDescriptor::Open(path, O_RDONLY);
  if (!file.is_open()) throw OsError(context, "cannot open", errno);
  std::string bytes;
  char buffer[4096];
  try {
    // The line is all that is read; a password file is a few bytes, anything past the first line
    // is not needed.
    while (bytes.find_first_of(std::string_view("\n\x1A", 2)) == std::string::npos) {
      const std::size_t got = file.Read(buffer, sizeof buffer, context, "cannot read");
      if (got == 0) break;
      bytes.append(buffer, got);
    }
  } catch (const OsError&) {
    return {};  // a line that cannot be read is no password at all
  }
  std::string line = FirstLine(bytes);
  ScrambleText(line);
  return line;
}

bool CanStoreScrambled(std::string_view ansi_text) {
  std::string scrambled(ansi_text);
  ScrambleText(scrambled);
  return scrambled.find_first_of(std::string_view("\r\n\x1A", 3)) == std::string::npos;
}

}  // namespace shelvex::engine
