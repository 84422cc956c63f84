/*
 * Builds the upload files of a small book catalogue for tests. WriteLibraryPacket lays out five
 * text columns through the client's packet writer and writes one row per Book. WriteAnsiLines
 * writes list files line by line. Both pass every text through Ansi first, which turns it from
 * UTF-8 into windows-1252.
 */
#include "tests/support/catalogue_upload.h"

#include "export/field_mapping.h"
#include "packet/data_packet_writer.h"
#include "platform/code_page.h"
#include "tests/support/temp_folder.h"

namespace shelvex::test_support {

namespace {

std::string Ansi(const std::string& utf8) {
  // The code page is opened once, on first use, and shared by every later call.
  static const auto code_page = platform::CodePage::Open("windows-1252");
  return code_page->FromUtf8(utf8);
}

}  // namespace

void WriteLibraryPacket(const std::filesystem::path& folder, const std::vector<Book>& books) {
  using namespace dbf;
  using namespace exporting;
  using namespace packet;
  static const auto code_page = platform::CodePage::Open("windows-1252");
  DataPacketWriter writer(5, *code_page);
  AddMappedColumn(writer, "ID", MapField({.type = ftString, .size = 10}));
  AddMappedColumn(writer, "TITLE", MapField({.type = ftString, .size = 80}));
  AddMappedColumn(writer, "AUTHOR", MapField({.type = ftString, .size = 40}));
  AddMappedColumn(writer, "CATEGORY", MapField({.type = ftString, .size = 20}));
  AddMappedColumn(writer, "NOTES", MapField({.type = ftMemo}));
  // The key attribute and the other dataset attributes have to be ended before the first row is
  // begun.
  writer.AddDatasetAttribute("PRIMARY_KEY", kTypeUInt32Array, std::vector<std::int64_t>{1});
  writer.EndAttributes();
  for (const Book& book : books) {
    writer.BeginRow();
    writer.PutText(Ansi(book.id));
    writer.PutText(Ansi(book.title));
    writer.PutText(Ansi(book.author));
    writer.PutText(Ansi(book.category));
    // A missing note is written as a null rather than as empty text, so the two stay distinct in
    // the packet.
    if (book.notes) {
      writer.PutText(Ansi(*book.notes));
    } else {
      writer.PutNull();
    }
  }
  WriteAll(folder / "library.xml", writer.Finish().view());
}

void WriteAnsiLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  std::string text;
  // Every line, the last one included, ends in CR LF.
  for (const std::string& line : lines) text += Ansi(line) + "\r\n";
  WriteAll(path, text);
}

}  // namespace shelvex::test_support
