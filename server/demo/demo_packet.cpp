/*
 * Turns the demonstration's UTF-8 texts into the 8-bit windows-1252 files the client writes.
 * DataPacket builds a DATAPACKET XML document from field definitions and rows, AnsiLines makes CR
 * LF text files, and FieldNamesFile lists field names one per line. Every row value and text line
 * passes through Ansi, which throws Error when the conversion fails. PacketText then escapes the
 * row values.
 */
#include "server/demo/demo_packet.h"

#include <optional>

#include "platform/error.h"
#include "server/internal/code_page_text.h"

namespace shelvex::host::demo {

namespace {

// The demo's upload is written as a manager on a western Windows writes it.
constexpr char kCodePage[] = "windows-1252";

// When the conversion returns no value, throws an Error naming the UTF-8 text instead of writing
// partial bytes.
std::string Ansi(const std::string& utf8) {
  std::optional<std::string> text = internal::ToCodePage(utf8, kCodePage);
  if (!text) throw Error("\"" + utf8 + "\": not a windows-1252 text");
  return *text;
}

// An attribute value as the client's packet writer escapes it.
std::string PacketText(const std::string& utf8) {
  // Works on the converted bytes, so windows-1252 letters above 127 pass through unchanged. Tab,
  // line feed, carriage return and backslash become numeric references, the XML specials become
  // named entities, and NUL bytes are dropped. For example, Harrow & Lane becomes Harrow &amp;
  // Lane, and a summary's line break becomes &#010;.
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

}  // namespace

std::string DataPacket(const std::vector<PacketField>& fields,
                       const std::vector<std::vector<std::string>>& rows) {
  // The packet is a single line with no breaks between elements, and PRIMARY_KEY and LCID are the
  // same in every packet.
  std::string xml =
      "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  for (const PacketField& field : fields) {
    // Field names and attributes go in unescaped and unconverted, so callers pass them as
    // ready-made XML text.
    xml += "<FIELD attrname=\"" + field.name + "\" " + field.attributes + "/>";
  }
  xml += "</FIELDS><PARAMS PRIMARY_KEY=\"1\" LCID=\"1033\"/></METADATA><ROWDATA>";
  for (const std::vector<std::string>& row : rows) {
    xml += "<ROW";
    // Values pair with fields by position. A row longer than the field list loses its extra
    // values, and a shorter row just omits the attributes of the fields it lacks.
    for (std::size_t i = 0; i < fields.size() && i < row.size(); ++i) {
      xml += " " + fields[i].name + "=\"" + PacketText(row[i]) + "\"";
    }
    xml += "/>";
  }
  return xml + "</ROWDATA></DATAPACKET>";
}

// Every line, the last one included, ends in CR LF; an empty list gives empty text.
std::string AnsiLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += Ansi(line) + "\r\n";
  return text;
}

// Fields TITLE and AUTHOR give TITLE, CR LF, AUTHOR, CR LF.
std::string FieldNamesFile(const std::vector<PacketField>& fields) {
  std::vector<std::string> names;
  for (const PacketField& field : fields) names.push_back(field.name);
  return AnsiLines(names);
}

}  // namespace shelvex::host::demo
