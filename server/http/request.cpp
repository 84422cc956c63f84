/*
 * Holds the accessors of a parsed Request and the text helpers behind them: percent decoding,
 * splitting queries and cookies, trimming blanks, and comparing ASCII text without regard to case.
 * Query parameters and cookie names must match exactly, and the first match wins. Header names are
 * compared ignoring case.
 */
#include "server/http/request.h"

namespace shelvex::host::http {

namespace {

// -1 marks a character that is not a hex digit, which PercentDecode treats as "not an escape".
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A linear, case-sensitive scan. The pointer it returns is valid only while `values` lives.
const std::string* FirstValue(const NameValues& values, std::string_view name) {
  for (const auto& [key, value] : values) {
    if (key == name) return &value;
  }
  return nullptr;
}

}  // namespace

std::string Request::Param(std::string_view name) const {
  const std::string* value = FirstValue(query, name);
  return value != nullptr ? *value : std::string();
}

bool Request::HasParam(std::string_view name) const { return FirstValue(query, name) != nullptr; }

std::optional<std::string> Request::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

// Every Cookie header is parsed in turn, and the first header that holds `name` wins.
std::optional<std::string> Request::Cookie(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (!EqualsIgnoringCase(key, "Cookie")) continue;
    // Kept in a variable: FirstValue points into it.
    const NameValues cookies = ParseCookies(value);
    if (const std::string* found = FirstValue(cookies, name)) return *found;
  }
  return std::nullopt;
}

std::string PercentDecode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plus_is_space) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      // "%2F" gives 2*16+15 = 47. Adding 2 to i, plus the loop's increment, skips both digits. A
      // "%zz", or a "%4" at the end, falls to the else branch and keeps the '%'.
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Splits the query on '&' and each item at its first '=': "a=b=c" gives {a,"b=c"}, "=x" gives
// {"","x"}, and "a&&b" skips the empty middle item.
NameValues ParseQuery(std::string_view query) {
  NameValues values;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view item = query.substr(0, amp);
    // With no '&' left, this item is the last, and the emptied query ends the loop.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (item.empty()) continue;
    std::size_t equals = item.find('=');
    std::string_view name = item.substr(0, equals);
    std::string_view value =
        equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
    values.emplace_back(PercentDecode(name, true), PercentDecode(value, true));
  }
  return values;
}

// Items without '=' are skipped, and values are not percent-decoded. " a = 1 ;b=2" gives {a,"1"},
// {b,"2"}.
NameValues ParseCookies(std::string_view header) {
  NameValues values;
  while (!header.empty()) {
    std::size_t semicolon = header.find(';');
    std::string_view item = TrimBlanks(header.substr(0, semicolon));
    header =
        semicolon == std::string_view::npos ? std::string_view() : header.substr(semicolon + 1);
    std::size_t equals = item.find('=');
    if (item.empty() || equals == std::string_view::npos) continue;
    values.emplace_back(std::string(TrimBlanks(item.substr(0, equals))),
                        std::string(TrimBlanks(item.substr(equals + 1))));
  }
  return values;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // Texts of different lengths can never match, so they are rejected before any character is
  // compared.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A–Z are folded (32 is the ASCII distance to lower case), so bytes outside ASCII must
    // match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace shelvex::host::http
