/*
 * Finds a table's companion memo and index files by stem, ignoring case, and derives from the
 * files found which driver reads the table.
 */
#include "dbf/table_files.h"

#include <string>

#include "platform/folder.h"

namespace shelvex::dbf {

namespace fs = std::filesystem;

// Paradox and any value outside the enum both give "PARADOX".
std::string_view DriverTypeName(DriverType type) {
  switch (type) {
    case DriverType::kDbase:
      return "DBASE";
    case DriverType::kFoxPro:
      return "FOXPRO";
    case DriverType::kAscii:
      return "ASCIIDRV";
    case DriverType::kParadox:
      break;
  }
  return "PARADOX";
}

DriverType TableFiles::driver_type() const {
  const std::string extension = platform::AsciiLower(table.extension().string());
  // The extension is lowered first, so "BOOKS.DBF" counts as .dbf. Such a table reads as FoxPro
  // when a .fpt or .cdx file was found, and as dBase otherwise.
  if (extension == ".dbf") return fpt || cdx ? DriverType::kFoxPro : DriverType::kDbase;
  if (extension == ".txt") return DriverType::kAscii;
  return DriverType::kParadox;
}

// When both exist, the .cdx index takes precedence over the .mdx index.
const std::optional<fs::path>& TableFiles::production_index() const { return cdx ? cdx : mdx; }

// Only an exact ".fpt" selects the FoxPro memo; any other extension, ".FPT" included, gives the
// .dbt memo.
const std::optional<fs::path>& TableFiles::memo(std::string_view extension) const {
  return extension == ".fpt" ? fpt : dbt;
}

TableFiles FindTableFiles(const fs::path& table_path) {
  TableFiles files;
  files.table = table_path;
  const std::string base = table_path.stem().string();
  // With no stem there is nothing to search for, so every companion file stays empty and only the
  // table path is set.
  if (base.empty()) return files;
  const fs::path folder = table_path.has_parent_path() ? table_path.parent_path() : fs::path(".");
  files.dbt = platform::FindIgnoringCase(folder, base + ".dbt");
  files.fpt = platform::FindIgnoringCase(folder, base + ".fpt");
  files.mdx = platform::FindIgnoringCase(folder, base + ".mdx");
  files.cdx = platform::FindIgnoringCase(folder, base + ".cdx");
  return files;
}

}  // namespace shelvex::dbf
