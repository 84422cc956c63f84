/*
 * DataPacketWriter builds an XML data packet in one buffer. It leaves a hole at the start for the
 * prolog and fills that hole only when Finish succeeds. stage_ moves from kColumns through
 * kDatasetAttributes and kAttributesEnded to kRows and kFinished, and each call checks the stage
 * and throws Error on misuse. AddColumn writes one FIELD tag per column and keeps it open, so
 * later attributes can join its tag. Attributes with unknown names are gathered in
 * pending_children_ as PARAM elements and written when the tag closes. Each Column records its
 * attribute prefix and a mask of accepted Put calls, which the row calls rely on.
 */
#include "packet/data_packet_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <variant>

#include "packet/internal/packet_names.h"
#include "packet/internal/packet_output.h"
#include "packet/internal/value_format.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "platform/folder.h"

namespace shelvex::packet {

namespace {

// The two trailing spaces bring the prolog to exactly the 40 bytes reserved by the constructor.
// The static_assert keeps the two in step.
constexpr std::string_view kProlog = "<?xml version=\"1.0\" standalone=\"yes\"?>  ";
constexpr std::size_t kReservedPrologBytes = 40;
static_assert(kProlog.size() == kReservedPrologBytes);

[[noreturn]] void ThrowMisuse(const std::string& what) {
  throw Error("data packet writer: " + what);
}

// The bytes a column name cannot keep: the nine that readers of these packets expect as "_", the
// ones that would end the name or the tag early (quotes, "<", ">", "=", "/", "&" and control
// bytes), and ":", which would make the rest of the name a namespace prefix that no declaration
// binds (dBase II names such as "ZIP:CODE").
constexpr std::array<bool, 256> kReplacedNameBytes = [] {
  std::array<bool, 256> replaced{};
  for (unsigned char byte : std::string_view(" ()#*!$%?\"'&/<=>:")) replaced[byte] = true;
  for (int byte = 0; byte < 0x20; ++byte) replaced[byte] = true;
  return replaced;
}();

std::string XmlColumnName(std::string_view name, std::size_t position,
                          const platform::CodePage& ansi) {
  std::string fixed(name);
  for (char& c : fixed) {
    const auto byte = static_cast<unsigned char>(c);
    // A lead byte of the code page replaces the whole name with "xF" and the zero-based position,
    // so the fourth column becomes "xF3". Other bytes are replaced one for one, so "ZIP:CODE"
    // becomes "ZIP_CODE" and the length is kept.
    if (byte >= 0x80 && ansi.IsLeadByte(byte)) return "xF" + std::to_string(position);
    if (kReplacedNameBytes[byte]) c = '_';
  }
  return fixed;
}

const char* AlternativeName(const AttributeValue& value) {
  static constexpr const char* kNames[] = {"an integer", "a boolean", "a float", "a string",
                                           "an array"};
  // kNames is indexed by value.index(), so its order must match AttributeValue's alternatives, as
  // must the numbers AlternativeFor returns.
  return kNames[value.index()];
}

// Which AttributeValue alternative a type code takes; -1 for a class that attributes cannot carry
// here.
int AlternativeFor(std::uint32_t type_code) {
  const TypeClass type_class = ClassOf(type_code);
  const bool is_integer = type_class == TypeClass::kInteger || type_class == TypeClass::kUnsigned;
  // The array flag is tested first, and only integer arrays are allowed. An array of strings
  // returns -1, so AddAttribute refuses it whatever the value.
  if ((type_code & kTypeArray) != 0) return is_integer ? 4 : -1;
  if (is_integer) return 0;
  switch (type_class) {
    case TypeClass::kBoolean:
      return 1;
    case TypeClass::kFloat:
    case TypeClass::kSingle:
      return 2;
    case TypeClass::kString:
      return 3;
    default:
      return -1;
  }
}

template <class Sink>
void AppendAttributeValue(Sink& out, const internal::XmlEscaper& escaper, std::uint32_t type_code,
                          const AttributeValue& value) {
  char text[internal::kMaxFloatChars];
  if (const auto* integer = std::get_if<std::int64_t>(&value)) {
    // Each formatter writes into the stack buffer and returns its end. The difference from text is
    // the length appended.
    out.Append(text, static_cast<std::size_t>(internal::FormatInteger(text, *integer) - text));
  } else if (const bool* boolean = std::get_if<bool>(&value)) {
    *boolean ? out.Append("TRUE", 4) : out.Append("FALSE", 5);
  } else if (const double* number = std::get_if<double>(&value)) {
    const bool single = ClassOf(type_code) == TypeClass::kSingle;
    // A single value is narrowed to float first, so the text shows what a float field would hold.
    const double shown = single ? static_cast<float>(*number) : *number;
    out.Append(
        text, static_cast<std::size_t>(internal::FormatFloat(text, shown, single ? 8 : 16) - text));
  } else if (const auto* string = std::get_if<std::string>(&value)) {
    escaper.Append(out, *string);
  } else {
    bool first = true;
    // Elements are separated by single spaces, so {1, 2, 3} becomes "1 2 3". An empty array writes
    // nothing between the quotes.
    for (std::int64_t element : std::get<std::vector<std::int64_t>>(value)) {
      if (!first) out.Append(" ", 1);
      first = false;
      out.Append(text, static_cast<std::size_t>(internal::FormatInteger(text, element) - text));
    }
  }
}

}  // namespace

DataPacketWriter::DataPacketWriter(std::size_t column_count)
    : DataPacketWriter(column_count, platform::CodePage::Ansi()) {}

DataPacketWriter::DataPacketWriter(std::size_t column_count, const platform::CodePage& ansi)
    : out_(std::make_unique<Output>(ansi)), ansi_(ansi), column_count_(column_count) {
  // Committing the reserved bytes leaves a 40-byte hole at the buffer's start. Finish overwrites
  // it with kProlog through buffer.data().
  out_->buffer.Reserve(kReservedPrologBytes);
  out_->buffer.Commit(kReservedPrologBytes);
  columns_.reserve(column_count);
}

DataPacketWriter::~DataPacketWriter() = default;

void DataPacketWriter::EnsurePacketOpen() {
  // Both conditions hold only before the first FIELD, so the opening tags are written once. A
  // packet with no columns gets them from CloseFields.
  if (columns_.empty() && !element_open_) {
    out_->buffer.Append("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>");
  }
}

void DataPacketWriter::CloseOpenElement(std::string_view end_tag) {
  if (!element_open_) return;
  // An element without PARAM children closes itself. Otherwise the children go between '>' and
  // end_tag, and the list is cleared for the next element.
  if (pending_children_.empty()) {
    out_->buffer.Append("/>");
  } else {
    out_->buffer.Append('>');
    out_->buffer.Append(pending_children_);
    out_->buffer.Append(end_tag);
    pending_children_.clear();
  }
  element_open_ = false;
}

void DataPacketWriter::CloseFields() {
  EnsurePacketOpen();
  CloseOpenElement("</FIELD>");
  out_->buffer.Append("</FIELDS>");
}

void DataPacketWriter::RequireAllColumns(const char* call) const {
  if (columns_.size() != column_count_) {
    ThrowMisuse(std::string(call) + " after " + std::to_string(columns_.size()) + " of " +
                std::to_string(column_count_) + " columns");
  }
}

void DataPacketWriter::AddColumn(std::string_view name, std::uint32_t type_code,
                                 std::uint16_t flags) {
  // This fails once the attributes have begun, or once all declared columns exist.
  if (stage_ != Stage::kColumns || columns_.size() == column_count_) {
    ThrowMisuse("AddColumn for column " + std::to_string(columns_.size() + 1) + " of a packet of " +
                std::to_string(column_count_) + " columns, or after the attributes");
  }
  // The name RowState is refused because BeginRow writes a RowState attribute on rows. The match
  // is case-sensitive.
  if (name == "RowState") throw Error("Operation not applicable.");
  if (name.empty()) ThrowMisuse("column " + std::to_string(columns_.size() + 1) + " has no name");

  EnsurePacketOpen();
  // The previous column's FIELD, with any PARAM children, must close before the next opens.
  // element_open_ keeps the new tag open for AddFieldAttribute.
  CloseOpenElement("</FIELD>");
  out_->buffer.Append("<FIELD");
  element_open_ = true;

  Column column;
  column.name = UniqueColumnName(XmlColumnName(name, columns_.size(), ansi_));
  column.row_prefix = " " + column.name + "=\"";
  // copy takes at most kPaddedPrefix bytes. OpenValue reads padded_prefix only when the whole
  // prefix fits in it.
  column.row_prefix.copy(column.padded_prefix, kPaddedPrefix);
  column.type_code = type_code;
  // fieldname carries the original escaped name, and only when the XML name differs from it.
  // attrname is always written.
  if (column.name != name) {
    out_->buffer.Append(" fieldname=\"");
    out_->escaper.Append(out_->buffer, name);
    out_->buffer.Append('"');
  }
  out_->buffer.Append(" attrname=\"");
  out_->escaper.Append(out_->buffer, column.name);
  out_->buffer.Append('"');

  const std::string_view type_name = internal::FieldTypeName(type_code, /*is_attribute=*/false);
  // A column of unknown type still takes its place, so value counts stay aligned. It accepts any
  // call, writes nothing, and makes Finish throw once the packet is complete.
  if (type_name.empty()) {
    unsupported_type_ = true;
    column.skip = true;
    column.accepts = kCallAny;
  } else {
    out_->buffer.Append(" fieldtype=\"");
    out_->buffer.Append(type_name);
    out_->buffer.Append('"');
  }
  if ((flags & kColumnReadOnly) != 0) out_->buffer.Append(" readonly=\"true\"");
  if ((flags & kColumnRequired) != 0) out_->buffer.Append(" required=\"true\"");
  if ((flags & kColumnHidden) != 0) out_->buffer.Append(" hidden=\"true\"");
  if ((flags & kColumnLinkField) != 0) out_->buffer.Append(" linkfield=\"true\"");

  const std::uint16_t size = SizeOf(type_code);
  if (!column.skip) {
    switch (ClassOf(type_code)) {
      case TypeClass::kInteger:
      case TypeClass::kUnsigned:
        column.accepts = kCallInteger;
        column.size = static_cast<std::uint8_t>(size);
        // Size and signedness feed the range check and the reinterpretation in PutInteger.
        column.is_unsigned = ClassOf(type_code) == TypeClass::kUnsigned;
        break;
      case TypeClass::kBoolean:
        column.accepts = kCallBoolean;
        break;
      case TypeClass::kFloat:
      case TypeClass::kSingle:
        column.accepts = kCallFloat;
        break;
      case TypeClass::kDecimal:
      case TypeClass::kFormattedDecimal:
        column.accepts = kCallDecimal;
        break;
      case TypeClass::kDate:
        column.accepts = kCallDate;
        break;
      case TypeClass::kTime:
        column.accepts = kCallTime;
        break;
      case TypeClass::kDateTime:
        column.accepts = kCallDateTime;
        break;
      case TypeClass::kTimeStamp:
      case TypeClass::kTimeStampOffset:
        column.accepts = kCallTimeStamp;
        break;
      case TypeClass::kString:
        column.accepts = kCallText;
        break;
      case TypeClass::kWideString:
        column.accepts = kCallWideText;
        break;
      case TypeClass::kBytes:
        column.accepts = kCallBytes;
        break;
      case TypeClass::kNested:
        break;  // nothing but null
    }
  }
  columns_.push_back(std::move(column));

  // WIDTH is added after push_back because AddFieldAttribute works on columns_.back(). Only
  // fixed-length byte columns get it, with the type's size as the value.
  if (ClassOf(type_code) == TypeClass::kBytes && (type_code & kTypeVarying) == 0) {
    AddFieldAttribute("WIDTH", kTypeInt16, std::int64_t{size});
  }
}

std::string DataPacketWriter::UniqueColumnName(std::string name) const {
  // Names that differ only in bytes made fit for XML ("A B", "A/B") come out alike, which would
  // give a row two attributes of one name. Later ones are renamed as the table's equal field names
  // are.
  const auto taken = [this](const std::string& candidate) {
    // Names are compared ignoring ASCII case. "A B" and "A/B" both become "A_B", so the second is
    // renamed "A_B_1", or "A_B_2" if "a_b_1" is already taken.
    return std::any_of(columns_.begin(), columns_.end(), [&](const Column& column) {
      return platform::EqualsIgnoringAsciiCase(column.name, candidate);
    });
  };
  if (!taken(name)) return name;
  for (int suffix = 1;; ++suffix) {
    std::string candidate = name + "_" + std::to_string(suffix);
    if (!taken(candidate)) return candidate;
  }
}

void DataPacketWriter::AddAttribute(std::string_view name, std::uint32_t type_code,
                                    const AttributeValue& value, std::string_view element) {
  const int expected = AlternativeFor(type_code);
  // The type code must select the alternative the value actually holds. A string type code with an
  // integer value throws with the code printed in hex.
  if (expected != static_cast<int>(value.index())) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", type_code);
    ThrowMisuse("attribute \"" + std::string(name) + "\" of " + std::string(element) +
                " has type code " + code + " but " + AlternativeName(value) + " value");
  }
  // A known name goes onto the open element's own tag. Any other name becomes a PARAM child, held
  // until CloseOpenElement writes it.
  if (internal::IsKnownAttributeName(name)) {
    out_->buffer.Append(' ');
    out_->buffer.Append(name);
    out_->buffer.Append("=\"");
    AppendAttributeValue(out_->buffer, out_->escaper, type_code, value);
    out_->buffer.Append('"');
    return;
  }
  internal::StringSink child{pending_children_};
  pending_children_ += "<PARAM Name=\"";
  out_->escaper.Append(child, name);
  pending_children_ += "\" Value=\"";
  AppendAttributeValue(child, out_->escaper, type_code, value);
  pending_children_ += '"';
  // String PARAMs carry no Type. An unknown type name leaves Type empty and makes Finish throw.
  if (ClassOf(type_code) != TypeClass::kString) {
    const std::string_view type_name = internal::FieldTypeName(type_code, /*is_attribute=*/true);
    if (type_name.empty()) unsupported_type_ = true;
    pending_children_ += " Type=\"";
    pending_children_ += type_name;
    pending_children_ += '"';
  }
  if ((type_code & kTypeRoundtrip) != 0) pending_children_ += " Roundtrip=\"True\"";
  pending_children_ += "/>";
}

void DataPacketWriter::AddFieldAttribute(std::string_view name, std::uint32_t type_code,
                                         const AttributeValue& value) {
  if (stage_ != Stage::kColumns || columns_.empty()) {
    ThrowMisuse("AddFieldAttribute \"" + std::string(name) + "\" without a column to take it");
  }
  Column& column = columns_.back();
  AddAttribute(name, type_code, value, "column \"" + column.name + "\"");
  const auto* subtype = std::get_if<std::string>(&value);
  // A string SUBTYPE of any ASCII case, on a byte column that is not skipped, changes the accepted
  // calls. Exactly "Text" allows PutText and PutBytes, with both written as escaped text.
  // "WideText" allows only PutWideText, and any other subtype allows only PutBytes.
  if (subtype != nullptr && platform::EqualsIgnoringAsciiCase(name, "SUBTYPE") && !column.skip &&
      ClassOf(column.type_code) == TypeClass::kBytes) {
    column.bytes_as_text = *subtype == "Text";
    column.accepts = *subtype == "Text"       ? kCallText | kCallBytes
                     : *subtype == "WideText" ? kCallWideText
                                              : kCallBytes;
  }
}

void DataPacketWriter::AddDatasetAttribute(std::string_view name, std::uint32_t type_code,
                                           const AttributeValue& value) {
  // The first dataset attribute needs every column, closes FIELDS and opens a PARAMS tag. Later
  // dataset attributes add to that tag or to its children.
  if (stage_ == Stage::kColumns) {
    RequireAllColumns("AddDatasetAttribute");
    CloseFields();
    out_->buffer.Append("<PARAMS");
    element_open_ = true;
    stage_ = Stage::kDatasetAttributes;
  } else if (stage_ != Stage::kDatasetAttributes) {
    ThrowMisuse("AddDatasetAttribute \"" + std::string(name) + "\" after the attributes ended");
  }
  AddAttribute(name, type_code, value, "the dataset");
}

void DataPacketWriter::EndAttributes() {
  // With no dataset attributes, an empty PARAMS element is written. Otherwise the open PARAMS
  // closes with its children.
  if (stage_ == Stage::kColumns) {
    RequireAllColumns("EndAttributes");
    CloseFields();
    out_->buffer.Append("<PARAMS/>");
  } else if (stage_ == Stage::kDatasetAttributes) {
    CloseOpenElement("</PARAMS>");
  } else {
    ThrowMisuse("EndAttributes called twice or after the rows began");
  }
  stage_ = Stage::kAttributesEnded;
}

void DataPacketWriter::CloseMetadata() {
  // This is reached from BeginRow or Finish and ends the attributes if the caller never did.
  if (stage_ != Stage::kAttributesEnded) EndAttributes();
  out_->buffer.Append("</METADATA><ROWDATA>");
  stage_ = Stage::kRows;
}

PacketBuffer DataPacketWriter::Finish() {
  if (stage_ == Stage::kFinished) ThrowMisuse("Finish called twice");
  if (stage_ == Stage::kColumns) RequireAllColumns("Finish");
  if (row_open_) {
    ThrowMisuse("Finish with a row that has " + std::to_string(next_value_) + " of " +
                std::to_string(column_count_) + " values");
  }
  // A packet with no rows still gets its metadata closed and an empty ROWDATA.
  if (stage_ != Stage::kRows) CloseMetadata();
  out_->buffer.Append("</ROWDATA></DATAPACKET>");
  stage_ = Stage::kFinished;
  // The error comes only after stage_ is kFinished, so a second Finish reports misuse. The prolog
  // is never written and the buffer is never released.
  if (unsupported_type_) throw Error("Fieldtype not supported for XML.");
  std::copy(kProlog.begin(), kProlog.end(), out_->buffer.data());
  return out_->buffer.Release();
}

}  // namespace shelvex::packet
