/*
 * Fills the 256-entry byte class table that Write, Append and AppendWide consult.
 */
#include "packet/internal/xml_escape.h"

#include "platform/code_page.h"

namespace shelvex::packet::internal {

XmlEscaper::XmlEscaper(const platform::CodePage& ansi) {
  for (int byte = 0; byte < 256; ++byte) {
    classes_[byte] = ansi.IsLeadByte(static_cast<unsigned char>(byte)) ? kLead : kPlain;
  }
  // Set last, so a special byte overrides any lead-byte class.
  for (unsigned char byte : kSpecialBytes) classes_[byte] = kSpecial;
}

}  // namespace shelvex::packet::internal
