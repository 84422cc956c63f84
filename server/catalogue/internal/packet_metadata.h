#pragma once

#include <string>
#include <string_view>

#include "server/catalogue/packet_reader.h"

namespace shelvex::host::catalogue::internal {

class TextDecoder;

// The encoding that the prolog `<?xml ... encoding="..."?>` at the start of `head` declares; empty
// when it declares none (the client's packets never do).
std::string DeclaredEncoding(std::string_view head);

// Parses the column list and table attributes from `head`, the packet's bytes from the start up to
// the "<ROWDATA" that begins the rows. Throws Error "<label>: ..." when the head is damaged or a
// column lacks its name or type.
PacketMetadata ParseMetadata(std::string_view head, TextDecoder& decoder, const std::string& label);

// The value kind of a FIELD's "fieldtype" and "SUBTYPE".
ValueKind KindOfFieldType(std::string_view field_type, std::string_view subtype);

}  // namespace shelvex::host::catalogue::internal
