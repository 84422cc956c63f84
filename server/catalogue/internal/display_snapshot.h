#pragma once

#include <filesystem>

#include "server/catalogue/display_settings.h"

namespace shelvex::host::catalogue::internal {

class Database;

// The display settings and field-list entries of an upload, as kept in display.db.
struct DisplaySnapshot {
  DisplaySettings settings;
  FieldListEntries entries;
  bool operator==(const DisplaySnapshot&) const = default;
};

// Writes `snapshot` into the new file `db_path`. Throws Error.
void WriteDisplaySnapshot(const std::filesystem::path& db_path, const DisplaySnapshot& snapshot);
// Reads what WriteDisplaySnapshot wrote. Throws Error.
DisplaySnapshot ReadDisplaySnapshot(Database& db);

}  // namespace shelvex::host::catalogue::internal
