/*
 * Reads and writes the program folder's four chosen field lists and finds and reads a table's
 * field names file. InFileOrder pairs each list with its file name by index. ReadFieldList turns a
 * missing or unreadable file into an empty list.
 */
#include "engine/field_list_files.h"

#include <array>
#include <system_error>

#include "engine/program_folder.h"
#include "platform/error.h"
#include "platform/folder.h"
#include "platform/text_file.h"

namespace shelvex::engine {

namespace fs = std::filesystem;

namespace {

// The lists in the order of kFieldListFileNames.
template <typename Lists>
auto InFileOrder(Lists& lists) {
  // Index i here is file i of kFieldListFileNames for both reading and writing, so this order must
  // match that array.
  return std::array{&lists.columns, &lists.details, &lists.details_page, &lists.keywords};
}

}  // namespace

FieldLists ReadFieldLists(const fs::path& home_dir) {
  FieldLists lists;
  const auto in_order = InFileOrder(lists);
  for (std::size_t i = 0; i < in_order.size(); ++i) {
    *in_order[i] = ReadFieldList(home_dir / kFieldListFileNames[i]);
  }
  return lists;
}

void WriteFieldLists(const fs::path& home_dir, const FieldLists& lists) {
  const auto in_order = InFileOrder(lists);
  for (std::size_t i = 0; i < in_order.size(); ++i) {
    platform::WriteAnsiLines(home_dir / kFieldListFileNames[i], *in_order[i]);
  }
}

fs::path FieldNamesFile(const std::string& data_folder, const std::string& table_name) {
  const std::size_t dot = table_name.rfind('.');
  // Only the last dot starts the extension: "loansz.dbf" gives "loansz.lab", and a name without a
  // dot keeps all of it.
  const std::string base = dot == std::string::npos ? table_name : table_name.substr(0, dot);
  return platform::ResolveIgnoringCase(data_folder, base + ".lab");
}

std::vector<std::string> ReadFieldList(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return {};
  try {
    return platform::ReadTextLines(file);
  } catch (const IoError&) {
    return {};
  }
}

}  // namespace shelvex::engine
