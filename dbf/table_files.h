#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace shelvex::dbf {

// The driver a table is opened with. Only dBase and FoxPro tables can be read.
enum class DriverType { kDbase, kFoxPro, kParadox, kAscii };

// The driver's name in messages: "DBASE", "FOXPRO", "PARADOX", "ASCIIDRV".
std::string_view DriverTypeName(DriverType type);

// A table file and the files beside it that belong to it: the memo file of either family and the
// production index of either kind, each with the table's base name and found whatever the case of
// its name on disk. They are looked up once, when a table is opened, so that the reader, the
// driver type and the index reader all work with the same files.
struct TableFiles {
  std::filesystem::path table;               // as found on disk
  std::optional<std::filesystem::path> dbt;  // dBase memo file
  std::optional<std::filesystem::path> fpt;  // FoxPro memo file
  std::optional<std::filesystem::path> mdx;  // dBase IV/5/7 multiple index
  std::optional<std::filesystem::path> cdx;  // FoxPro structural compound index

  // By the table file's extension, case ignored: ".dbf" FoxPro when an .fpt or a .cdx file stands
  // beside it, else dBase; ".txt" ASCII; anything else Paradox.
  DriverType driver_type() const;
  // The .cdx, else the .mdx: a table with a .cdx beside it is a FoxPro table. The table header's
  // production-index flag is not consulted: an index file that is there is read whatever the flag
  // says, and a missing one is simply no index.
  const std::optional<std::filesystem::path>& production_index() const;
  // The memo file of the family whose memo files end in `extension` (".dbt" or ".fpt").
  const std::optional<std::filesystem::path>& memo(std::string_view extension) const;
};

// The files of the table at `table_path`.
TableFiles FindTableFiles(const std::filesystem::path& table_path);

}  // namespace shelvex::dbf
