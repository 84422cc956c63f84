#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shelvex::test_support {

// One book of a small catalogue written as the client uploads it. Texts are UTF-8 here and go into
// the files in windows-1252, as the client writes them.
struct Book {
  std::string id;  // the key column ID
  std::string title;
  std::string author;
  std::string category;
  std::optional<std::string> notes;  // a memo; nullopt: no notes
};

// Writes library.xml (columns ID, TITLE, AUTHOR, CATEGORY, NOTES, with ID as primary key) through
// the client's packet writer into `folder`.
void WriteLibraryPacket(const std::filesystem::path& folder, const std::vector<Book>& books);

// Writes `lines` as the manager writes its list files: windows-1252, each line ended by CR LF.
void WriteAnsiLines(const std::filesystem::path& path, const std::vector<std::string>& lines);

}  // namespace shelvex::test_support
