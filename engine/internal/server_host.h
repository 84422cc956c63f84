#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shelvex::engine::internal {

// The server named by the option ipadd, taken apart.
struct ServerHost {
  std::string host;                 // a host name, an IPv4 address or a bracketed IPv6 address
  std::optional<std::string> port;  // a port given after the name ("host:8731"), if any
};

// Checks that `text` is a host name (letters, digits, "-" and "_" in dot-separated labels), an IPv4
// address or an IPv6 address (bare or in brackets), with an optional ":port" (1 to 65535), so that
// nothing else can slip into a request's address (a path, a user, a second host). Throws Error
// "ipadd \"text\": not a host name or address (with an optional :port)".
ServerHost ParseServerHost(std::string_view text);

}  // namespace shelvex::engine::internal
