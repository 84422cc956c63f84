/*
 * Turns one raw attribute's text into a Value of its column's kind. Character references are
 * decoded only when the text holds '&', and the plain-text form is then parsed by the value_forms
 * helpers. Also clears values in place and builds short printable excerpts of raw text for
 * messages.
 */
#include "server/catalogue/internal/row_values.h"

#include "server/catalogue/internal/text_decoder.h"
#include "server/catalogue/internal/value_forms.h"

namespace shelvex::host::catalogue::internal {

void ClearValue(Value& value) {
  value.kind = ValueKind::kNull;
  value.integer = 0;
  value.number = 0;
  value.date = {};
  value.milliseconds = 0;
  value.text.clear();
}

std::string Excerpt(std::string_view raw) {
  // Cuts first, then masks, so a long input costs at most 40 bytes of work plus the "..." marker.
  std::string excerpt(raw.substr(0, 40));
  for (char& c : excerpt) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"') c = '?';
  }
  if (raw.size() > 40) excerpt += "...";
  return excerpt;
}

bool ReadValue(const PacketColumn& column, std::string_view raw, TextDecoder& decoder,
               std::string& scratch, Value& out) {
  // Text is always decoded, since it may carry character references, and it never fails to parse.
  if (column.kind == ValueKind::kText) {
    out.kind = ValueKind::kText;
    decoder.Append(raw, out.text);
    return true;
  }
  // The other forms are plain ASCII; only a hand-made packet would put references in them.
  std::string_view text = raw;
  // Without '&' there is nothing to decode, so the raw text is parsed as it stands with no copy;
  // otherwise the decoded form goes into `scratch`.
  if (raw.find('&') != std::string_view::npos) {
    scratch.clear();
    decoder.Append(raw, scratch);
    text = scratch;
  }
  out.kind = column.kind;
  switch (column.kind) {
    case ValueKind::kInteger:
      return ParseInteger(text, out.integer);
    case ValueKind::kBoolean: {
      bool flag = false;
      if (!ParseBoolean(text, flag)) return false;
      // Booleans are stored in `integer` as 1 or 0, matching how BindValue binds them.
      out.integer = flag ? 1 : 0;
      return true;
    }
    case ValueKind::kFloat:
      return ParseFloat(text, out.number);
    case ValueKind::kDecimal:
      // The decimal is kept as text and only checked; the text is assigned even when IsDecimal
      // rejects it.
      out.text.assign(text);
      return IsDecimal(text);
    case ValueKind::kDate:
      return ParseDate(text, out.date);
    case ValueKind::kTime:
      return ParseTime(text, out.milliseconds);
    case ValueKind::kDateTime:
      return ParseDateTime(text, out.date, out.milliseconds);
    case ValueKind::kBytes:
      // Decoded bytes are held in the value's text member.
      return DecodeBase64(text, out.text);
    // Null and text have no parse here, so they fall through to the false below.
    case ValueKind::kNull:
    case ValueKind::kText:
      break;
  }
  return false;
}

}  // namespace shelvex::host::catalogue::internal
