#pragma once

#include <string>
#include <string_view>

#include "server/catalogue/packet_reader.h"
#include "server/catalogue/value.h"

namespace shelvex::host::catalogue::internal {

class TextDecoder;

// Reads the raw attribute text `raw` (as it stands between the quotes) as a value of `column` into
// `out`, reusing its storage. `scratch` is working space. False when the text is not in the
// column's value form.
bool ReadValue(const PacketColumn& column, std::string_view raw, TextDecoder& decoder,
               std::string& scratch, Value& out);

// Makes `value` a null, keeping the capacity of its text.
void ClearValue(Value& value);

// At most 40 bytes of `raw` for a message, with control bytes, quotes and non-ASCII bytes shown as
// "?".
std::string Excerpt(std::string_view raw);

}  // namespace shelvex::host::catalogue::internal
