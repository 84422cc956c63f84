#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shelvex::host {

// The networks a library's computers use, written "192.168.1.0/24,2001:db8::/48"; an address alone
// ("10.0.0.7", "fe80::1") is a network of one. IPv4 addresses also match in their IPv4-mapped IPv6
// form ("::ffff:10.0.0.7"), which a listener on an IPv6 address sees.
class NetworkList final {
 public:
  // Parses a comma-separated list; blanks around the items are ignored, and an empty text gives an
  // empty list. Host bits after the prefix are cleared ("10.1.2.3/8" is 10.0.0.0/8). Throws Error
  // "`context`: ..." naming the item that is not an address or a prefix.
  static NetworkList Parse(std::string_view text, std::string_view context);

  bool empty() const { return networks_.empty(); }
  // True when `address` (as a listener reports its peer, IPv4 or IPv6 text) lies in one of the
  // networks. An address that cannot be read matches nothing.
  bool Contains(std::string_view address) const;
  // The list as Parse takes it back, each network in its shortest form.
  std::string ToString() const;

  bool operator==(const NetworkList&) const = default;

 private:
  struct Network {
    std::array<std::uint8_t, 16> address{};  // IPv4 as its IPv4-mapped IPv6 form
    int prefix = 0;                          // bits of `address`, 0 to 128
    bool is_v4 = false;
    bool operator==(const Network&) const = default;
  };

  std::vector<Network> networks_;
};

// True for the addresses through which programs on the server's own computer connect: 127.0.0.1
// and ::1 (also IPv4-mapped). The rest of 127.0.0.0/8 is not taken as this computer, so that tests
// can let 127.0.0.2 stand in for another one.
bool IsLoopback(std::string_view address);

}  // namespace shelvex::host
