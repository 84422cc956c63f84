/*
 * Makes session tokens from kernel randomness, and compares tokens without stopping at the first
 * difference.
 */
#include "server/patrons/random_token.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace shelvex::host::patrons {

std::string RandomToken() {
  std::array<unsigned char, 33> bytes{};  // 32 random bytes and one that stays 0
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the loop
  // retries until all 32 bytes are filled.
  while (got < 32) {
    const ssize_t n = ::getrandom(bytes.data() + got, 32 - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw IoError(std::string("getrandom: ") + std::strerror(errno));
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string token;
  // Takes 43 steps of 6 bits each (bit 0, 6, …, 252). Each step reads the 16-bit pair starting at
  // byte bit/8 and shifts the wanted 6 bits down. For bit 6, that is byte 0's low 2 bits and byte
  // 1's high 4. The last step, bit 252, reads bytes 31 and 32, which is why the extra zero byte
  // exists.
  for (std::size_t bit = 0; bit < 256; bit += 6) {
    const std::size_t at = bit / 8;
    const unsigned pair = (static_cast<unsigned>(bytes[at]) << 8) | bytes[at + 1];
    token += kAlphabet[(pair >> (10 - bit % 8)) & 63];
  }
  return token;
}

bool SameToken(std::string_view a, std::string_view b) {
  // A length mismatch alone makes the tokens differ. The loop still runs over the longer length,
  // padding with 0, so its time depends only on the lengths.
  unsigned difference = a.size() == b.size() ? 0 : 1;
  const std::size_t length = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < length; ++i) {
    const auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
    const auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
    difference |= x ^ y;
  }
  return difference == 0;
}

}  // namespace shelvex::host::patrons
