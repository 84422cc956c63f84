/*
 * Writes the demonstration library's upload folder. This is the book table as a data packet with
 * its field names file, and the text files and db_upl.ini that set up the catalogue's categories,
 * columns, detail fields, key fields and options. The book rows and the field list both come from
 * kColumns, so each row's values must follow its order.
 */
#include "server/demo/demo_library.h"
#include "server/demo/demo_packet.h"
#include "server/internal/atomic_file.h"

namespace shelvex::host::demo {

namespace {

namespace fs = std::filesystem;

// The order here is the order of the values in each row built by LibraryPacket. ID comes first
// because DataPacket takes the first column as the primary key.
const std::vector<PacketField> kColumns = {
    {"ID", "fieldtype=\"i4\""},
    {"TITLE", "fieldtype=\"string\" WIDTH=\"80\""},
    {"AUTHOR", "fieldtype=\"string\" WIDTH=\"40\""},
    {"CATEGORY", "fieldtype=\"string\" WIDTH=\"20\""},
    {"PUBLISHER", "fieldtype=\"string\" WIDTH=\"30\""},
    {"YEAR", "fieldtype=\"i4\""},
    {"ISBN", "fieldtype=\"string\" WIDTH=\"13\""},
    {"PAGES", "fieldtype=\"i4\""},
    {"SHELF", "fieldtype=\"string\" WIDTH=\"10\""},
    {"SUMMARY", "fieldtype=\"bin.hex\" SUBTYPE=\"Text\""},
    {"STORE_LINK", "fieldtype=\"string\" WIDTH=\"60\""},
};

std::string LibraryPacket(const std::vector<DemoBook>& books) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(books.size());
  for (const DemoBook& book : books) {
    // One row per book, with numbers turned into decimal text. The summary is passed as plain
    // text, although its column is declared bin.hex.
    rows.push_back({std::to_string(book.id), book.title, book.author, book.category, book.publisher,
                    std::to_string(book.year), book.isbn, std::to_string(book.pages), book.shelf,
                    book.summary, book.store_link});
  }
  return DataPacket(kColumns, rows);
}

}  // namespace

void WriteDemoUpload(const fs::path& folder, const std::vector<DemoBook>& books) {
  using internal::ReplaceFileAtomically;
  ReplaceFileAtomically(folder / "library.xml", LibraryPacket(books));
  ReplaceFileAtomically(folder / "library.lab", FieldNamesFile(kColumns));
  // The column names in kColumns order, so det_pg.txt lists every column of the packet.
  std::vector<std::string> names;
  for (const PacketField& column : kColumns) names.push_back(column.name);
  ReplaceFileAtomically(folder / "cat.txt", AnsiLines(DemoCategories()));
  ReplaceFileAtomically(folder / "columns.txt", AnsiLines({"TITLE", "AUTHOR", "YEAR", "CATEGORY"}));
  ReplaceFileAtomically(folder / "details.txt", AnsiLines({"TITLE", "AUTHOR", "PUBLISHER", "YEAR",
                                                           "CATEGORY", "SHELF", "STORE_LINK"}));
  ReplaceFileAtomically(folder / "det_pg.txt", AnsiLines(names));
  ReplaceFileAtomically(folder / "keyflds.txt",
                        AnsiLines({"TITLE", "AUTHOR", "CATEGORY", "PUBLISHER", "SUMMARY", "ISBN"}));
  // Every line, the header and footer included, goes through AnsiLines, so these files use the
  // same line endings and encoding as the manager's.
  ReplaceFileAtomically(
      folder / "db_upl.ini",
      AnsiLines(
          {"[Options]", "user=Oakhill",
           "header=Oakhill Public Library \xE2\x80\x94 demonstration catalogue",
           "footer=A made-up library for trying the web library. Oakhill Public Library, 1 Lantern "
           "Row. Open Monday to Saturday, 9 am to 6 pm.",
           "allowpatroninfo=Y", "acceptreservations=Y", "grid_img=Y", "selected_img=Y",
           "large_img=Y", "link_field=STORE_LINK", "layout=0", "grid_font=1"}));
}

}  // namespace shelvex::host::demo
