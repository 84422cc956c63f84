/*
 * Keeps two failure counters in maps under one mutex: one keyed by trimmed card number, one keyed
 * by AddressKey. Allows reads both, Failed increments both, and Succeeded clears the card's count.
 * A count lives for `window` from its first failure. Expired counts are erased when looked up, and
 * Add evicts a key only when a new key would exceed `capacity`.
 */
#include "server/patrons/sign_in_limits.h"

#include <arpa/inet.h>

#include <array>
#include <cstdio>

namespace shelvex::host::patrons {

namespace {

// Spaces and tabs around the card are trimmed, so " 123" and "123" share one count.
std::string CardKey(std::string_view card) {
  while (!card.empty() && (card.front() == ' ' || card.front() == '\t')) card.remove_prefix(1);
  while (!card.empty() && (card.back() == ' ' || card.back() == '\t')) card.remove_suffix(1);
  return std::string(card);
}

}  // namespace

std::string AddressKey(std::string_view address) {
  std::array<unsigned char, 16> bytes{};
  // Only a text containing ':' that parses as IPv6 is cut down to its /64. An IPv4 address, or a
  // text that does not parse, is its own key.
  if (address.find(':') == std::string_view::npos ||
      ::inet_pton(AF_INET6, std::string(address).c_str(), bytes.data()) != 1) {
    return std::string(address);
  }
  char text[48];
  // Prints the first four 16-bit groups in hex, so "2001:db8:1:2:aa::1" becomes
  // "2001:db8:1:2::/64".
  std::snprintf(text, sizeof text, "%x:%x:%x:%x::/64", bytes[0] << 8 | bytes[1],
                bytes[2] << 8 | bytes[3], bytes[4] << 8 | bytes[5], bytes[6] << 8 | bytes[7]);
  return text;
}

SignInLimits::SignInLimits(SignInLimitSettings settings, SteadyClock clock)
    : settings_(settings), clock_(std::move(clock)) {}

int SignInLimits::FailuresOf(Counts& counts, const std::string& key,
                             std::chrono::steady_clock::time_point now) {
  const auto found = counts.find(key);
  if (found == counts.end()) return 0;
  // The window runs from the first failure, not the last. Once it has passed, the key counts 0
  // again.
  if (now - found->second.since >= settings_.window) {
    counts.erase(found);
    return 0;
  }
  return found->second.failures;
}

void SignInLimits::Add(Counts& counts, const std::string& key,
                       std::chrono::steady_clock::time_point now) {
  // Room is made only for a key not yet counted; an existing key just grows.
  if (FailuresOf(counts, key, now) == 0 && counts.size() >= settings_.capacity) {
    std::erase_if(counts,
                  [&](const auto& item) { return now - item.second.since >= settings_.window; });
    // Still full: the key that has counted longest goes, which lets its holder try again soonest.
    if (counts.size() >= settings_.capacity) {
      auto oldest = counts.begin();
      for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (it->second.since < oldest->second.since) oldest = it;
      }
      counts.erase(oldest);
    }
  }
  Count& count = counts[key];
  // A fresh or just-expired key starts its window now.
  if (count.failures == 0) count.since = now;
  ++count.failures;
}

bool SignInLimits::Allows(std::string_view card, std::string_view address) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = clock_();
  // With per_card 5, the fifth failure in the window makes 5 < 5 false. Attempts with that card
  // are then refused until the window from its first failure ends.
  return FailuresOf(by_card_, CardKey(card), now) < settings_.per_card &&
         FailuresOf(by_address_, AddressKey(address), now) < settings_.per_address;
}

void SignInLimits::Failed(std::string_view card, std::string_view address) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = clock_();
  Add(by_card_, CardKey(card), now);
  Add(by_address_, AddressKey(address), now);
}

void SignInLimits::Succeeded(std::string_view card) {
  std::lock_guard<std::mutex> lock(mutex_);
  by_card_.erase(CardKey(card));
}

}  // namespace shelvex::host::patrons
