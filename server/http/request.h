#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shelvex::host::http {

using NameValues = std::vector<std::pair<std::string, std::string>>;

// One request as the listener read it. The body is here only for routes that take small bodies
// (an upload route streams its body to an Upload instead).
struct Request {
  std::string peer;  // the client's address: "127.0.0.1", "2001:db8::5" (IPv4-mapped shown as IPv4)
  std::string method;  // "GET", "POST", ...
  std::string target;  // as it arrived: "/dar2ar.dll/cmd?user=lib1&cmd=status"
  std::string path;    // the target before "?", percent-decoded
  NameValues query;    // decoded, in order
  NameValues headers;  // names as they arrived
  std::string body;

  // The first value of query parameter `name`, or an empty text.
  std::string Param(std::string_view name) const;
  bool HasParam(std::string_view name) const;
  // The first header named `name` (any case), or std::nullopt.
  std::optional<std::string> Header(std::string_view name) const;
  // The value of cookie `name` from the Cookie headers, or std::nullopt.
  std::optional<std::string> Cookie(std::string_view name) const;
};

// "%XX" becomes the byte it names (a "%" without two hex digits stays as it is); with
// `plus_is_space` a "+" becomes a blank, as in a query or a form body.
std::string PercentDecode(std::string_view text, bool plus_is_space);

// "a=1&b=x+y&c" gives {a,1}, {b,"x y"}, {c,""}: names and values decoded; empty items skipped.
// Also reads form bodies (application/x-www-form-urlencoded).
NameValues ParseQuery(std::string_view query);

// "a=1; b=2" gives {a,1}, {b,2}: blanks around items trimmed, values taken as they are.
NameValues ParseCookies(std::string_view header);

// `text` without the blanks and tabs around it.
std::string_view TrimBlanks(std::string_view text);

// True when `a` and `b` are equal ignoring ASCII case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace shelvex::host::http
