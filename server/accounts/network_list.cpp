/*
 * Reads comma-separated networks into 16-byte addresses with a prefix length, keeping IPv4 in its
 * IPv4-mapped IPv6 form so that one bitwise comparison serves both families. Parse clears each
 * item's host bits, Contains reads the peer address the same way and compares prefixes, and
 * ToString turns the stored form back into text.
 */
#include "server/accounts/network_list.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>
#include <optional>

#include "platform/error.h"

namespace shelvex::host {

namespace {

using Bytes = std::array<std::uint8_t, 16>;

// An IPv4 /24 is stored as prefix 96 + 24 = 120.
constexpr int kMappedPrefix = 96;  // ::ffff:0:0/96 holds the IPv4-mapped addresses

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The address as 16 bytes, IPv4 in its mapped form; `is_v4` tells which form the text had.
std::optional<Bytes> ReadAddress(std::string_view text, bool* is_v4) {
  // inet_pton needs a NUL-terminated string, which a string_view does not promise.
  std::string copy(text);
  Bytes bytes{};
  in_addr v4{};
  if (::inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
    bytes[10] = bytes[11] = 0xFF;
    std::memcpy(bytes.data() + 12, &v4, 4);
    if (is_v4 != nullptr) *is_v4 = true;
    return bytes;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, copy.c_str(), &v6) == 1) {
    std::memcpy(bytes.data(), &v6, 16);
    if (is_v4 != nullptr) *is_v4 = false;
    return bytes;
  }
  return std::nullopt;
}

bool SamePrefix(const Bytes& a, const Bytes& b, int prefix) {
  // Example: prefix 118 compares 14 whole bytes, then byte 14 under mask 0xFC. Prefix 128 gives
  // whole 16 and rest 0, so it returns before reading past the end, and prefix 0 matches
  // everything.
  int whole = prefix / 8;
  if (std::memcmp(a.data(), b.data(), static_cast<std::size_t>(whole)) != 0) return false;
  int rest = prefix % 8;
  if (rest == 0) return true;
  auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
  return (a[whole] & mask) == (b[whole] & mask);
}

void ClearHostBits(Bytes& bytes, int prefix) {
  for (int bit = prefix; bit < 128; ++bit) {
    bytes[bit / 8] &= static_cast<std::uint8_t>(~(0x80 >> (bit % 8)));
  }
}

}  // namespace

NetworkList NetworkList::Parse(std::string_view text, std::string_view context) {
  NetworkList list;
  // Only a wholly blank text gives an empty list; a trailing comma leaves an empty last item,
  // which fails.
  if (Trimmed(text).empty()) return list;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view item = Trimmed(text.substr(0, comma));
    auto fail = [&](const std::string& cause) {
      throw Error(std::string(context) + ": \"" + std::string(item) + "\" " + cause);
    };
    if (item.empty()) fail("is empty (a network between two commas is missing)");
    std::size_t slash = item.find('/');
    Network network;
    std::optional<Bytes> address = ReadAddress(item.substr(0, slash), &network.is_v4);
    if (!address) fail("is not an IPv4 or IPv6 address or network (e.g. 192.168.1.0/24)");
    int bits = network.is_v4 ? 32 : 128;
    if (slash != std::string_view::npos) {
      std::string_view digits = item.substr(slash + 1);
      int value = -1;
      // from_chars refuses a sign or blank, and the end check refuses trailing text such as "24x".
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
          value < 0 || value > bits) {
        fail("has a prefix length that is not a whole number from 0 to " + std::to_string(bits));
      }
      bits = value;
    }
    network.prefix = network.is_v4 ? bits + kMappedPrefix : bits;
    network.address = *address;
    ClearHostBits(network.address, network.prefix);
    list.networks_.push_back(network);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return list;
}

bool NetworkList::Contains(std::string_view address) const {
  // The text's form does not matter here, so no `is_v4` is asked for.
  std::optional<Bytes> bytes = ReadAddress(address, nullptr);
  if (!bytes) return false;
  for (const Network& network : networks_) {
    if (SamePrefix(*bytes, network.address, network.prefix)) return true;
  }
  return false;
}

std::string NetworkList::ToString() const {
  std::string text;
  for (const Network& network : networks_) {
    char shown[INET6_ADDRSTRLEN] = "";
    if (network.is_v4) {
      ::inet_ntop(AF_INET, network.address.data() + 12, shown, sizeof shown);
    } else {
      ::inet_ntop(AF_INET6, network.address.data(), shown, sizeof shown);
    }
    if (!text.empty()) text += ',';
    text += shown;
    // An IPv4 network prints from its last four bytes with 96 taken off its prefix. A single
    // address comes back with /32 or /128, which Parse reads as the same network.
    text += '/' + std::to_string(network.is_v4 ? network.prefix - kMappedPrefix : network.prefix);
  }
  return text;
}

bool IsLoopback(std::string_view address) {
  static const NetworkList kLoopback = NetworkList::Parse("127.0.0.1,::1", "loopback");
  return kLoopback.Contains(address);
}

}  // namespace shelvex::host
