#include <unicode/ucnv.h>

#include <memory>

#include "platform/error.h"
#include "server/demo/demo_library.h"
#include "server/internal/atomic_file.h"

namespace shelvex::host::demo {

namespace {

namespace fs = std::filesystem;

// The demo's upload is written as a manager on a western Windows writes it.
constexpr char kCodePage[] = "windows-1252";

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

std::string Ansi(const std::string& utf8) {
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> to(ucnv_open(kCodePage, &error));
  std::unique_ptr<UConverter, ConverterCloser> from(ucnv_open("UTF-8", &error));
  if (U_FAILURE(error)) throw Error(std::string(kCodePage) + ": ICU cannot convert to it");
  std::string out(utf8.size() + 1, '\0');
  char* target = out.data();
  const char* source = utf8.data();
  ucnv_convertEx(to.get(), from.get(), &target, out.data() + out.size(), &source,
                 source + utf8.size(), nullptr, nullptr, nullptr, nullptr, true, true, &error);
  if (U_FAILURE(error)) throw Error("\"" + utf8 + "\": not a windows-1252 text");
  out.resize(static_cast<std::size_t>(target - out.data()));
  return out;
}

// An attribute value as the client's packet writer escapes it.
std::string PacketText(const std::string& utf8) {
  std::string out;
  for (char c : Ansi(utf8)) {
    switch (c) {
      case '\t':
        out += "&#009;";
        break;
      case '\n':
        out += "&#010;";
        break;
      case '\r':
        out += "&#013;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\\':
        out += "&#092;";
        break;
      case '\0':
        break;
      default:
        out += c;
    }
  }
  return out;
}

struct Column {
  const char* name;
  const char* field;  // the FIELD element's attributes after attrname
};

constexpr Column kColumns[] = {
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
  std::string xml =
      "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  for (const Column& column : kColumns) {
    xml += std::string("<FIELD attrname=\"") + column.name + "\" " + column.field + "/>";
  }
  xml += "</FIELDS><PARAMS PRIMARY_KEY=\"1\" LCID=\"1033\"/></METADATA><ROWDATA>";
  for (const DemoBook& book : books) {
    const std::string values[] = {std::to_string(book.id),
                                  book.title,
                                  book.author,
                                  book.category,
                                  book.publisher,
                                  std::to_string(book.year),
                                  book.isbn,
                                  std::to_string(book.pages),
                                  book.shelf,
                                  book.summary,
                                  book.store_link};
    xml += "<ROW";
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
      xml += std::string(" ") + kColumns[i].name + "=\"" + PacketText(values[i]) + "\"";
    }
    xml += "/>";
  }
  return xml + "</ROWDATA></DATAPACKET>";
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += Ansi(line) + "\r\n";
  return text;
}

}  // namespace

void WriteDemoUpload(const fs::path& folder, const std::vector<DemoBook>& books) {
  using internal::ReplaceFileAtomically;
  ReplaceFileAtomically(folder / "library.xml", LibraryPacket(books));
  std::vector<std::string> names;
  for (const Column& column : kColumns) names.emplace_back(column.name);
  ReplaceFileAtomically(folder / "library.lab", Lines(names));
  ReplaceFileAtomically(folder / "cat.txt", Lines(DemoCategories()));
  ReplaceFileAtomically(folder / "columns.txt", Lines({"TITLE", "AUTHOR", "YEAR", "CATEGORY"}));
  ReplaceFileAtomically(folder / "details.txt", Lines({"TITLE", "AUTHOR", "PUBLISHER", "YEAR",
                                                       "CATEGORY", "SHELF", "STORE_LINK"}));
  ReplaceFileAtomically(folder / "det_pg.txt", Lines(names));
  ReplaceFileAtomically(folder / "keyflds.txt",
                        Lines({"TITLE", "AUTHOR", "CATEGORY", "PUBLISHER", "SUMMARY", "ISBN"}));
  ReplaceFileAtomically(
      folder / "db_upl.ini",
      Lines(
          {"[Options]", "user=Oakhill",
           "header=Oakhill Public Library \xE2\x80\x94 demonstration catalogue",
           "footer=A made-up library for trying the web library. Oakhill Public Library, 1 Lantern "
           "Row. Open Monday to Saturday, 9 am to 6 pm.",
           "allowpatroninfo=Y", "acceptreservations=Y", "grid_img=Y", "selected_img=Y",
           "large_img=Y", "link_field=STORE_LINK", "layout=0", "grid_font=1"}));
}

}  // namespace shelvex::host::demo
