/*
 * Converts texts given on the command line into the manager's 8-bit code page through iconv.
 * ToWireText first asks IsNonAsciiUtf8 whether there is anything to convert, and returns pure
 * ASCII and bytes that are not well-formed UTF-8 unchanged. Otherwise it opens an Iconv from UTF-8
 * to the code page WireCodePageName gives, converts in one call, then flushes any final shift
 * state. Each failure throws Error prefixed with the option name.
 */
#include "server/internal/wire_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>

#include "platform/error.h"

namespace shelvex::host::internal {

namespace {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates) and holds at least one
// non-ASCII character: only then is there anything to convert.
bool IsNonAsciiUtf8(std::string_view text) {
  bool non_ascii = false;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    non_ascii = true;
    // The lead byte gives the sequence length: F0 to F4 four, E0 to EF three, C2 to DF two. Bytes
    // 80 to C1 (continuation bytes and the overlong leads C0 and C1) give 0, which rejects the
    // text.
    std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4 || i + length > text.size()) return false;
    // Keeps the lead byte's payload bits: mask 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // For C3 A9 this gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is "é".
    char32_t code = c & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return non_ascii;
}

class Iconv final {
 public:
  // iconv_open takes the target name first and the source second. It returns (iconv_t)-1 when
  // either name is unknown.
  Iconv(const std::string& to, std::string_view option) : handle_(iconv_open(to.c_str(), "UTF-8")) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw Error(std::string(option) + ": the code page \"" + to +
                  "\" is not known to this system");
    }
  }
  ~Iconv() { iconv_close(handle_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

}  // namespace

std::string WireCodePageName() {
  const char* name = std::getenv("SHELVEX_ANSI_CODEPAGE");
  // An empty variable counts as unset.
  return name != nullptr && *name != '\0' ? name : "windows-1252";
}

std::string ToWireText(std::string_view text, std::string_view option) {
  if (!IsNonAsciiUtf8(text)) return std::string(text);
  std::string code_page = WireCodePageName();
  Iconv converter(code_page, option);
  std::string input(text);
  // Sized well above the input so the conversion can run in one call; the unused tail is cut off
  // at the end.
  std::string output(input.size() * 4 + 16, '\0');
  char* in = input.data();
  std::size_t in_left = input.size();
  char* out = output.data();
  std::size_t out_left = output.size();
  if (iconv(converter.get(), &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) {
    // `in` stops at the first byte iconv could not convert. The loop below extends over that
    // character's continuation bytes, so the message quotes the whole UTF-8 character.
    std::size_t at = static_cast<std::size_t>(in - input.data());
    std::size_t length = 1;
    while (at + length < input.size() &&
           (static_cast<unsigned char>(input[at + length]) & 0xC0) == 0x80) {
      ++length;
    }
    throw Error(std::string(option) + ": the character \"" + input.substr(at, length) +
                "\" has no equivalent in the code page " + code_page);
  }
  // Stateful code pages end with a shift sequence; single-byte ones write nothing here.
  if (iconv(converter.get(), nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1)) {
    throw Error(std::string(option) + ": cannot convert the text to the code page " + code_page);
  }
  output.resize(output.size() - out_left);
  return output;
}

}  // namespace shelvex::host::internal
