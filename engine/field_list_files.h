#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace shelvex::engine {

// The field lists that choose what the web site shows and searches: four files of the program
// folder (kFieldListFileNames, program_folder.h) that every upload sends along, and the field
// names file beside each table, which the cataloguing program keeps and the manager offers the
// names from. All are text files of one entry per line, read whatever their encoding (text_file.h)
// and written in the ANSI code page with CR LF.

// The four chosen lists, each from the file of kFieldListFileNames at its place.
struct FieldLists {
  std::vector<std::string> columns;       // "columns.txt": the grid's columns
  std::vector<std::string> details;       // "details.txt": the selected item on the main page
  std::vector<std::string> details_page;  // "det_pg.txt": the details page
  std::vector<std::string> keywords;      // "keyflds.txt": the keyword search fields
};

// Each list from its file in `home_dir`; a file that is missing or cannot be read gives an empty
// list, silently: the lists are a convenience and must never keep anything from working.
FieldLists ReadFieldLists(const std::filesystem::path& home_dir);
// Replaces the four files in that order. Throws IoError at the first that cannot be written; the
// files before it are replaced already, the ones after it keep their old entries.
void WriteFieldLists(const std::filesystem::path& home_dir, const FieldLists& lists);

// The field names file of the table `table_name` of `data_folder`: its name with ".lab" for the
// extension, found whatever its case on disk.
std::filesystem::path FieldNamesFile(const std::string& data_folder, const std::string& table_name);
// The entries of a field list or field names file; none when it is missing or cannot be read.
std::vector<std::string> ReadFieldList(const std::filesystem::path& file);

}  // namespace shelvex::engine
