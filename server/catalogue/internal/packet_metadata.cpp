#include "server/catalogue/internal/packet_metadata.h"

#include <charconv>
#include <cstring>
#include <pugixml.hpp>

#include "platform/error.h"
#include "server/catalogue/internal/text_decoder.h"

namespace shelvex::host::catalogue::internal {

namespace {

int IntegerAttribute(const pugi::xml_node& node, const char* name) {
  const char* text = node.attribute(name).value();
  int value = 0;
  std::from_chars(text, text + std::strlen(text), value);
  return value;
}

bool FlagAttribute(const pugi::xml_node& node, const char* name) {
  return std::strcmp(node.attribute(name).value(), "true") == 0;
}

PacketColumn ReadColumn(const pugi::xml_node& field, TextDecoder& decoder, const std::string& label,
                        std::size_t position) {
  const pugi::xml_attribute attrname = field.attribute("attrname");
  const pugi::xml_attribute fieldtype = field.attribute("fieldtype");
  if (!attrname || !fieldtype) {
    throw Error(label + ": column " + std::to_string(position + 1) + " has no " +
                (attrname ? "\"fieldtype\"" : "\"attrname\""));
  }
  PacketColumn column;
  // Row attributes carry the name as raw bytes, so only references are resolved here; the name
  // is made of ASCII in practice, since the writer replaces names holding multi-byte characters.
  column.name = attrname.value();
  const pugi::xml_attribute fieldname = field.attribute("fieldname");
  column.field_name = decoder.Decode(fieldname ? fieldname.value() : attrname.value());
  column.field_type = decoder.Decode(fieldtype.value());
  column.subtype = decoder.Decode(field.attribute("SUBTYPE").value());
  column.kind = KindOfFieldType(column.field_type, column.subtype);
  column.width = IntegerAttribute(field, "WIDTH");
  column.decimals = IntegerAttribute(field, "DECIMALS");
  column.read_only = FlagAttribute(field, "readonly");
  column.required = FlagAttribute(field, "required");
  column.hidden = FlagAttribute(field, "hidden");
  column.link_field = FlagAttribute(field, "linkfield");
  return column;
}

}  // namespace

ValueKind KindOfFieldType(std::string_view type, std::string_view subtype) {
  if (type == "i1" || type == "i2" || type == "i4" || type == "i8" || type == "ui1" ||
      type == "ui2" || type == "ui4") {
    return ValueKind::kInteger;
  }
  if (type == "boolean") return ValueKind::kBoolean;
  if (type == "r8" || type == "r4") return ValueKind::kFloat;
  if (type == "fixed" || type == "fixedFMT") return ValueKind::kDecimal;
  if (type == "date") return ValueKind::kDate;
  if (type == "time") return ValueKind::kTime;
  if (type == "dateTime" || type == "SQLdateTime" || type == "SQLdateTimeOffset") {
    return ValueKind::kDateTime;
  }
  if (type == "bin.hex" && subtype != "Text" && subtype != "WideText") return ValueKind::kBytes;
  // Strings, memos, and any type this reader does not know: kept as the text they were written as.
  return ValueKind::kText;
}

std::string DeclaredEncoding(std::string_view head) {
  if (head.substr(0, 5) != "<?xml") return {};
  const std::string_view prolog = head.substr(0, head.find("?>"));
  const std::size_t at = prolog.find("encoding");
  if (at == std::string_view::npos) return {};
  const std::size_t open = prolog.find_first_of("\"'", at);
  if (open == std::string_view::npos) return {};
  const std::size_t close = prolog.find(prolog[open], open + 1);
  if (close == std::string_view::npos) return {};
  return std::string(prolog.substr(open + 1, close - open - 1));
}

PacketMetadata ParseMetadata(std::string_view head, TextDecoder& decoder,
                             const std::string& label) {
  // The head ends where the rows begin; closing the packet there makes it a document of its own.
  std::string document(head);
  document += "</DATAPACKET>";
  pugi::xml_document xml;
  // Minimal parsing: values stay as raw bytes between their quotes (references, code page and
  // whitespace are the decoder's business), and repeated attributes are kept, not refused.
  const pugi::xml_parse_result parsed = xml.load_buffer_inplace(
      document.data(), document.size(), pugi::parse_minimal, pugi::encoding_utf8);
  if (!parsed) {
    throw Error(label + ": the column list is damaged at byte " + std::to_string(parsed.offset) +
                ": " + parsed.description());
  }
  const pugi::xml_node packet = xml.child("DATAPACKET");
  const pugi::xml_node metadata = packet.child("METADATA");
  if (!packet || !metadata) throw Error(label + ": no <DATAPACKET><METADATA> before the rows");

  PacketMetadata result;
  result.code_page = decoder.code_page();
  for (const pugi::xml_node& field : metadata.child("FIELDS").children("FIELD")) {
    result.columns.push_back(ReadColumn(field, decoder, label, result.columns.size()));
  }
  const pugi::xml_node params = metadata.child("PARAMS");
  for (const pugi::xml_attribute& attribute : params.attributes()) {
    result.attributes.push_back({attribute.name(), decoder.Decode(attribute.value())});
  }
  for (const pugi::xml_node& param : params.children("PARAM")) {
    result.attributes.push_back({decoder.Decode(param.attribute("Name").value()),
                                 decoder.Decode(param.attribute("Value").value())});
  }
  return result;
}

}  // namespace shelvex::host::catalogue::internal
