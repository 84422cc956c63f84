/*
 * Converts option values between their stored text and typed values: Y/N flags, decimal or hex
 * integers, day lists as bit masks, and the data folder as a path with a trailing slash. An
 * unreadable integer gives nullopt, while the other readers fall back to a default or ignore what
 * they cannot read.
 */
#include "engine/option_values.h"

#include <charconv>

#include "engine/program_folder.h"

namespace shelvex::engine {

namespace {

// This sets bits 0 to 6, one bit for each day digit '0' to '6'.
constexpr std::uint8_t kEveryDay = 127;

std::optional<std::int32_t> ReadHex(std::string_view digits) {
  // Eight hex digits fill the 32 bits; larger values are rejected rather than cut.
  std::uint32_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  // The 32 bits are taken as they stand, so "FFFFFFFF" reads as -1 and "80000000" as INT32_MIN.
  return static_cast<std::int32_t>(value);
}

}  // namespace

// Anything but exactly "Y", including "y", reads as false.
bool ReadFlag(std::string_view value) { return value == "Y"; }

std::string WriteFlag(bool flag) { return flag ? "Y" : "N"; }

std::optional<std::int32_t> ReadInteger(std::string_view value) {
  // A bare "0x" is too short for this branch, so it falls to the decimal path, where the 'x' is
  // left over and the value is refused.
  if (value.size() >= 3 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X'))
    return ReadHex(value.substr(2));
  if (value.starts_with('$')) return ReadHex(value.substr(1));
  std::string_view digits = value;
  bool negative = false;
  if (digits.starts_with('+') || digits.starts_with('-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // from_chars takes no sign of its own beyond '-', and a second sign must not slip through.
  if (digits.empty() || digits[0] < '0' || digits[0] > '9') return std::nullopt;
  std::int64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  const std::int64_t result = negative ? -magnitude : magnitude;
  // "-2147483648" fits because the magnitude is parsed as 64 bits before the sign is applied;
  // "2147483648" is refused.
  if (result < INT32_MIN || result > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(result);
}

std::uint8_t ReadDayList(std::string_view value) {
  if (value.empty() || value == "*") return kEveryDay;
  std::uint8_t days = 0;
  for (const char c : value) {
    // Other characters are skipped, so "1,3" gives bits 1 and 3 (the value 10), "7" adds nothing,
    // and "x" gives no days at all.
    if (c >= '0' && c <= '6') days |= static_cast<std::uint8_t>(1u << (c - '0'));
  }
  return days;
}

std::string WriteDayList(std::uint8_t days) {
  // Bit 7 is ignored, so 255 also writes "*". The value 10 writes "1,3", and 0 writes "".
  if ((days & kEveryDay) == kEveryDay) return "*";
  std::string text;
  for (int day = 0; day <= 6; ++day) {
    if ((days & (1u << day)) == 0) continue;
    if (!text.empty()) text += ',';
    text += static_cast<char>('0' + day);
  }
  return text;
}

std::string WithTrailingSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string ReadDataFolder(std::string_view value, const std::string& home_dir) {
  if (value.empty()) return WithTrailingSlash(home_dir + kDataFolderName);
  // A value holding a slash or backslash is taken as a folder path on its own; a bare name is
  // appended to home_dir.
  if (value.find_first_of("/\\") != std::string_view::npos)
    return WithTrailingSlash(std::string(value));
  return WithTrailingSlash(home_dir + std::string(value));
}

}  // namespace shelvex::engine
