#include "service/installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "engine/program_folder.h"
#include "platform/error.h"
#include "platform/file_descriptor.h"
#include "service/internal/systemd_manager.h"
#include "service/system_error.h"
#include "service/unit_file.h"

namespace shelvex::service {

namespace {

constexpr char kSystemUnitFolder[] = "/etc/systemd/system";

void ThrowUnless(const internal::BusResult& result) {
  if (!result.ok()) throw SystemError(result.code, result.message);
}

// Creates `path` with `text`; EEXIST when it is there already. A file that cannot be written whole
// is removed.
void CreateFileExclusively(const std::filesystem::path& path, const std::string& text) {
  platform::FileDescriptor file =
      platform::FileDescriptor::Open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (!file.is_open()) throw SystemError(errno);
  try {
    file.WriteAll(text, path.string());
    if (::fsync(file.get()) != 0) throw OsError(path.string(), "cannot write", errno);
    file.Close(path.string());
  } catch (const OsError& error) {
    ::unlink(path.c_str());
    throw SystemError(error.code());
  }
}

}  // namespace

UnitLocation UnitLocation::FromEnvironment() {
  const char* folder = std::getenv("SHELVEX_SYSTEMD_DIR");
  if (folder != nullptr && *folder != '\0') return {folder, false};
  return {kSystemUnitFolder, true};
}

std::filesystem::path UnitLocation::UnitFile() const { return folder / engine::kServiceUnitName; }

void InstallService(const UnitLocation& location, const std::filesystem::path& program,
                    const std::string& home) {
  const std::filesystem::path unit_file = location.UnitFile();
  CreateFileExclusively(unit_file, UnitFileText(program, home));
  if (!location.tell_systemd) return;
  // As systemctl does: load the new file, enable it, and reload again for the new links.
  internal::BusResult result = internal::ReloadSystemd();
  bool enabled = false;
  if (result.ok()) {
    result = internal::EnableUnitFile(engine::kServiceUnitName);
    enabled = result.ok();
  }
  if (result.ok()) result = internal::ReloadSystemd();
  if (!result.ok()) {
    // Leaves systemd as it was before: no links, no file, and no unit loaded from it. These
    // requests' own outcomes do not change what failed.
    if (enabled) internal::DisableUnitFile(engine::kServiceUnitName);
    ::unlink(unit_file.c_str());
    internal::ReloadSystemd();
    ThrowUnless(result);
  }
}

void UninstallService(const UnitLocation& location) {
  const std::filesystem::path unit_file = location.UnitFile();
  struct stat status {};
  if (::lstat(unit_file.c_str(), &status) != 0) throw SystemError(errno);
  if (location.tell_systemd) ThrowUnless(internal::DisableUnitFile(engine::kServiceUnitName));
  if (::unlink(unit_file.c_str()) != 0) throw SystemError(errno);
  if (location.tell_systemd) ThrowUnless(internal::ReloadSystemd());
}

}  // namespace shelvex::service
