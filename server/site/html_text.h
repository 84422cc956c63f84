#pragma once

#include <string>
#include <string_view>

namespace shelvex::host::site {

// Text made safe for HTML, in element content and in quoted attribute values alike: "&", "<",
// ">", '"' and "'" become character references; bytes that are not valid UTF-8 and control
// characters other than tab and line breaks become U+FFFD, so that no value from a table or a
// query can change what a page means or how it parses.
std::string EscapeHtml(std::string_view text);

// `text` as valid UTF-8 (invalid bytes become U+FFFD), cut to at most `max_bytes` bytes without
// splitting a character.
std::string ValidUtf8(std::string_view text, std::size_t max_bytes);

// `text` between typographic double quotes, as pages quote what a patron typed or asked for.
std::string Quoted(const std::string& text);

// "1234567" as "1,234,567".
std::string GroupedNumber(long long number);

}  // namespace shelvex::host::site
