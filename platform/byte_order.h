#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace shelvex::platform {

// Unsigned integers as file formats store them: little-endian (least significant byte first), as
// Windows programs write their headers and values, and big-endian where a format says so. They
// read bytes the caller holds already; the caller makes sure the bytes are there.

// All of `bytes` (at most 8) as one integer.
constexpr std::uint64_t LittleEndian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i > 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[i - 1]);
  }
  return value;
}

constexpr std::uint64_t BigEndian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (const char byte : bytes) value = (value << 8) | static_cast<unsigned char>(byte);
  return value;
}

// The 2 or 4 bytes at `at`.
constexpr std::uint16_t Le16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(LittleEndian(bytes.substr(at, 2)));
}
constexpr std::uint32_t Le32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(LittleEndian(bytes.substr(at, 4)));
}
constexpr std::uint16_t Be16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(BigEndian(bytes.substr(at, 2)));
}
constexpr std::uint32_t Be32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(BigEndian(bytes.substr(at, 4)));
}

}  // namespace shelvex::platform
