#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace shelvex::host::catalogue {

enum class GridLayout { kMultiColumn = 0, kOneColumn = 1 };  // "Multi-column Grid", "1-Column Grid"
enum class GridFont { kSmall = 0, kMedium = 1, kLarge = 2 };

// What the librarian chose in the manager for the web library, from the uploaded options file
// (section "Options" of db_upl.ini). Missing keys, and a missing file, give the manager's defaults.
struct DisplaySettings {
  std::string header;  // UTF-8, shown as text
  std::string footer;
  GridLayout layout = GridLayout::kMultiColumn;
  GridFont grid_font = GridFont::kMedium;
  bool grid_img = true;      // covers in the grid
  bool selected_img = true;  // the cover of the selected item
  bool large_img = true;     // a large cover on the details page
  std::string link_field;    // the column holding links to an online store; empty: none
  bool allow_patron_info = true;
  bool accept_reservations = true;

  bool operator==(const DisplaySettings&) const = default;
};

// The entries of the four field-list files and the lines of the field names file, as uploaded.
struct FieldListEntries {
  std::vector<std::string> columns;       // columns.txt: the grid's columns
  std::vector<std::string> details;       // details.txt: the selected item on the main page
  std::vector<std::string> details_page;  // det_pg.txt: the details page
  std::vector<std::string> keyword;       // keyflds.txt: the keyword search fields
  std::vector<std::string> labels;        // library.lab: the library table's field names, in order

  bool operator==(const FieldListEntries&) const = default;
};

// Reads `path` as the manager writes its options file, in `code_page` (an ICU converter name; a
// byte-order mark overrides it): keys and the section name compare without regard to case, blanks
// around names and values are trimmed, quotes are part of the value, flags are true only for "Y",
// integers are decimal or hexadecimal ("0x2", "$2") and fall back to the default otherwise (and
// so does a layout or font size out of range). A missing or unreadable file gives the defaults.
DisplaySettings ReadDisplaySettings(const std::filesystem::path& path, std::string_view code_page);

// The lines of a text file as the manager reads its list files: a byte-order mark selects UTF-8 or
// UTF-16, else the text is in `code_page`; lines end in CR LF, LF or CR; lines are kept as they
// are, empty ones included, but an empty last line (after the final line end) is not a line. A
// missing or unreadable file gives no lines.
std::vector<std::string> ReadTextLines(const std::filesystem::path& path,
                                       std::string_view code_page);

// The field lists and field names of an upload's files folder (missing files give empty lists).
FieldListEntries ReadFieldListEntries(const std::filesystem::path& files_folder,
                                      std::string_view code_page);

// The file `name` in `folder`, found whatever the case of its name on disk; `folder / name` when
// there is no such file.
std::filesystem::path FindFileIgnoringCase(const std::filesystem::path& folder,
                                           std::string_view name);

}  // namespace shelvex::host::catalogue
