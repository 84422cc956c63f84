/*
 * Checks the ipadd text and splits it into a host and an optional port, trying three forms in
 * turn: a bracketed IPv6 address, a bare IPv6 address, then a name or IPv4 address. Any text that
 * matches none of the forms, including a bracketed one that fails its checks, ends at the single
 * throw. An IPv4 address passes the host-name check, since its digits and dots are label
 * characters.
 */
#include "engine/internal/server_host.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

#include "platform/error.h"

namespace shelvex::engine::internal {

namespace {

bool IsLabelCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool IsHostName(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  std::size_t start = 0;
  // A trailing dot names the root; every label before it needs a character.
  if (name.back() == '.') name.remove_suffix(1);
  // After the last label, `end` equals the size, so `start` passes it and the loop ends. A leading
  // dot or "a..b" yields an empty label and is refused.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('.', start), name.size());
    const std::string_view label = name.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
      return false;
    }
    for (const char c : label) {
      if (!IsLabelCharacter(c)) return false;
    }
    start = end + 1;
  }
  return true;
}

bool IsIpv6(std::string_view text) {
  unsigned char address[16];
  // The view may lack a terminating NUL, which inet_pton needs, so a copy is made.
  return inet_pton(AF_INET6, std::string(text).c_str(), address) == 1;
}

bool IsPort(std::string_view text) {
  int port = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  return !text.empty() && error == std::errc() && stop == text.data() + text.size() && port >= 1 &&
         port <= 65535;
}

}  // namespace

ServerHost ParseServerHost(std::string_view text) {
  ServerHost server;
  std::string_view host = text;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    // For "[::1]:8731" this gives host "[::1]" and port "8731". Since the text starts with '[',
    // close is at least 1 whenever it is found.
    if (close != std::string_view::npos && IsIpv6(host.substr(1, close - 1))) {
      const std::string_view rest = host.substr(close + 1);
      if (rest.empty() || (rest.front() == ':' && IsPort(rest.substr(1)))) {
        server.host = std::string(host.substr(0, close + 1));
        if (!rest.empty()) server.port = std::string(rest.substr(1));
        return server;
      }
    }
  } else if (IsIpv6(host)) {
    // An address without brackets, which takes no port.
    server.host = "[" + std::string(host) + "]";
    return server;
  } else {
    const std::size_t colon = host.find(':');
    // Only the first colon splits. "host:80:90" leaves "80:90", which fails IsPort. Without a
    // colon, `substr(0, npos)` keeps the whole text as the name.
    const bool port_ok = colon == std::string_view::npos || IsPort(host.substr(colon + 1));
    if (port_ok && IsHostName(host.substr(0, colon))) {
      server.host = std::string(host.substr(0, colon));
      if (colon != std::string_view::npos) server.port = std::string(host.substr(colon + 1));
      return server;
    }
  }
  throw Error("ipadd \"" + std::string(text) +
              "\": not a host name or address (with an optional :port)");
}

}  // namespace shelvex::engine::internal
