#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/patrons/session_table.h"

namespace shelvex::host::patrons {

// How many failed sign-ins are allowed before further attempts are refused for a while.
struct SignInLimitSettings {
  int per_card = 5;      // failures with one card number, whatever the address
  int per_address = 20;  // failures from one address (an IPv6 address by its /64 network)
  std::chrono::seconds window{15 * 60};  // counted from a key's first failure; then it starts over
  std::size_t capacity = 100'000;        // keys remembered, so that memory stays bounded
};

// Counts failed sign-ins per card number and per address, so that nobody can try second values
// (or card numbers) one after the other. Any thread.
class SignInLimits final {
 public:
  explicit SignInLimits(SignInLimitSettings settings,
                        SteadyClock clock = std::chrono::steady_clock::now);

  // Whether an attempt with `card` from `address` may be tried at all.
  bool Allows(std::string_view card, std::string_view address);
  void Failed(std::string_view card, std::string_view address);
  // A right answer clears the card's failures (not the address's: one address may try many cards).
  void Succeeded(std::string_view card);

 private:
  struct Count {
    int failures = 0;
    std::chrono::steady_clock::time_point since;
  };
  using Counts = std::unordered_map<std::string, Count>;

  int FailuresOf(Counts& counts, const std::string& key, std::chrono::steady_clock::time_point now);
  void Add(Counts& counts, const std::string& key, std::chrono::steady_clock::time_point now);

  SignInLimitSettings settings_;
  SteadyClock clock_;
  std::mutex mutex_;
  Counts by_card_;
  Counts by_address_;
};

// The part of an address that one client controls: an IPv4 address whole, an IPv6 address's /64
// network ("2001:db8:1:2::/64"); anything else as it is.
std::string AddressKey(std::string_view address);

}  // namespace shelvex::host::patrons
