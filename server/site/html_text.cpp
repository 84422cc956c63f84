/*
 * Text helpers for pages. A strict decoder of one UTF-8 sequence underlies both ValidUtf8, which
 * repairs text and cuts it to a byte budget, and EscapeHtml, which repairs text, replaces control
 * characters and escapes markup in one pass. Quoted and GroupedNumber format words and counts for
 * page texts.
 */
#include "server/site/html_text.h"

namespace shelvex::host::site {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t SequenceLength(std::string_view text) {
  // The caller must pass non-empty text; both callers loop only while text is not empty.
  const auto c = static_cast<unsigned char>(text[0]);
  if (c < 0x80) return 1;
  std::size_t length = 0;
  char32_t code = 0;
  // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above would
  // pass U+10FFFF, so they fall to 0 along with stray continuation bytes.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    code = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, and nothing past the end is read.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not characters.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
}

bool IsUnwantedControl(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}

}  // namespace

std::string ValidUtf8(std::string_view text, std::size_t max_bytes) {
  std::string out;
  while (!text.empty()) {
    const std::size_t length = SequenceLength(text);
    const std::size_t adds = length == 0 ? kReplacement.size() : length;
    // The check comes before appending, so the output never exceeds max_bytes and no character is
    // split: with max_bytes 4, "ab" followed by a three-byte character stops at "ab". An invalid
    // byte costs kReplacement.size() bytes, not one.
    if (out.size() + adds > max_bytes) break;
    if (length == 0) {
      out += kReplacement;
      // Only one byte is dropped per invalid sequence, so the bytes after it are tried again as a
      // fresh start.
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  // One eighth extra leaves room for some character references without reallocating.
  out.reserve(text.size() + text.size() / 8);
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    const std::size_t length = SequenceLength(text);
    // IsUnwantedControl sees only the lead byte; the lead byte of any multibyte sequence is at
    // least 0xC2, so only single-byte controls match.
    if (length == 0 || IsUnwantedControl(c)) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string Quoted(const std::string& text) { return "\xE2\x80\x9C" + text + "\xE2\x80\x9D"; }

std::string GroupedNumber(long long number) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it: "1234567" (7
    // digits) gets commas before positions 1 and 4, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return number < 0 ? "-" + out : out;
}

}  // namespace shelvex::host::site
