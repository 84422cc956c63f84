/*
 * Builds the site's own addresses and checks addresses taken from catalogue data. SiteUrl
 * percent-encodes every parameter name and value. ExternalLink accepts only http or https links
 * that have a host; it lowercases the scheme and escapes non-ASCII bytes. OriginOf cuts such a
 * link down to its scheme and host, for use in a Content-Security-Policy.
 */
#include "server/site/url.h"

namespace shelvex::host::site {

namespace {

// These are RFC 3986's unreserved characters. Every other byte is escaped, '/', '&' and '='
// included.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void AppendEscaped(unsigned char c, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  // The high nibble comes first and then the low one, so the byte 0xE2 becomes "%E2".
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    // Only the text is lowercased, so every prefix must be given in lower case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The length of the "http://" or "https://" that `url` begins with, or 0.
std::size_t SchemeLength(std::string_view url) {
  if (StartsWithIgnoringCase(url, "http://")) return 7;
  if (StartsWithIgnoringCase(url, "https://")) return 8;
  return 0;
}

}  // namespace

std::string PercentEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out += ch;
    } else {
      AppendEscaped(c, out);
    }
  }
  return out;
}

std::string SiteUrl(std::string_view path, const UrlParams& params) {
  std::string url(path);
  char separator = '?';
  for (const auto& [name, value] : params) {
    // Empty values are left out entirely. The first parameter written gets '?' and later ones '&';
    // for example, "/loans" with user "a" and an empty q gives "/loans?user=a".
    if (value.empty()) continue;
    url += separator;
    url += PercentEncode(name);
    url += '=';
    url += PercentEncode(value);
    separator = '&';
  }
  return url;
}

std::optional<std::string> ExternalLink(std::string_view value) {
  const std::string_view url = Trimmed(value);
  const std::size_t scheme = SchemeLength(url);
  // A host must follow the scheme: "http:///x" and "http://" alone are no addresses.
  if (scheme == 0 || url.size() == scheme || url[scheme] == '/') return std::nullopt;
  std::string link;
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    // A space or control byte anywhere, even in the middle, rejects the whole link instead of
    // being escaped.
    if (c <= 0x20 || c == 0x7F) return std::nullopt;
    if (i < scheme) {
      link += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    } else if (c >= 0x80) {
      // Bytes from 0x80 up are percent-escaped; other ASCII is kept as given.
      AppendEscaped(c, link);
    } else {
      link += static_cast<char>(c);
    }
  }
  return link;
}

std::optional<std::string> OriginOf(std::string_view url) {
  const std::optional<std::string> link = ExternalLink(url);
  // A link longer than the trimmed input had bytes escaped, and such a link is refused as an
  // origin.
  if (!link || link->size() != Trimmed(url).size()) return std::nullopt;
  const std::size_t scheme = SchemeLength(*link);
  // The origin ends at the first '/', '?' or '#' after the scheme, or else runs to the end, so a
  // port stays in it.
  const std::size_t end = link->find_first_of("/?#", scheme);
  const std::string origin = link->substr(0, end);
  // Characters that would end a directive of a Content-Security-Policy have no place in a host.
  if (origin.find_first_of(";,'\"{}") != std::string::npos) return std::nullopt;
  return origin;
}

}  // namespace shelvex::host::site
