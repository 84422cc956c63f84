/*
 * Parses plain decimal text into the packed nibble form, rejecting anything besides an optional
 * sign, digits and one point.
 */
#include "packet/packet_types.h"

#include <string>

#include "platform/error.h"

namespace shelvex::packet {

PackedDecimal PackedDecimal::FromText(std::string_view text) {
  PackedDecimal packed;
  std::string_view rest = text;
  bool negative = false;
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  int digits = 0;
  int scale = 0;
  bool point = false;
  for (char c : rest) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    // A second point lands here too, as does a 65th digit, which would overrun the 32 nibble
    // bytes.
    if (c < '0' || c > '9' || digits == kMaxDigits) {
      throw Error("packed decimal: \"" + std::string(text) +
                  "\" is not a decimal number of at most " + std::to_string(kMaxDigits) +
                  " digits");
    }
    const auto digit = static_cast<std::uint8_t>(c - '0');
    // Even positions fill the high nibble: "12.5" packs as 0x12, 0x50 with precision 3, scale 1.
    packed.nibbles[digits / 2] |= digits % 2 == 0 ? static_cast<std::uint8_t>(digit << 4) : digit;
    ++digits;
    if (point) ++scale;
  }
  // Scale must fit the six low bits of sign_scale; a lone sign or point yields no digit.
  if (digits == 0 || scale > 63) {
    throw Error("packed decimal: \"" + std::string(text) + "\" holds no digit or too many places");
  }
  packed.precision = static_cast<std::uint8_t>(digits);
  packed.sign_scale = static_cast<std::uint8_t>(scale | (negative ? 0x80 : 0));
  return packed;
}

}  // namespace shelvex::packet
