#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace shelvex::host::catalogue::internal {

// Turns the bytes of an attribute value, as they stand between the quotes of a data packet, into
// UTF-8: the five named entities and numeric character references are resolved, and every other
// byte is read in the packet's code page. A reference names a Unicode character (the 16-bit text
// columns write "&#233;"), whatever the code page. A "&" that starts no known reference stays as
// it is. One thread at a time.
class TextDecoder final {
 public:
  // `code_page` is an ICU converter name ("windows-1252", "windows-1251", "Shift_JIS", "UTF-8").
  // Throws Error when ICU does not know it.
  explicit TextDecoder(std::string_view code_page);
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  const std::string& code_page() const { return code_page_; }

  // Appends the decoded text of `raw` to `out`.
  void Append(std::string_view raw, std::string& out);
  std::string Decode(std::string_view raw) {
    std::string out;
    Append(raw, out);
    return out;
  }
  // Appends `bytes`, plain text in the code page with no references, as UTF-8.
  void AppendPlain(std::string_view bytes, std::string& out);

 private:
  struct Converter;

  std::string code_page_;
  std::unique_ptr<Converter> converter_;
  bool single_byte_ = false;
  // For a single-byte code page: the UTF-8 form of every byte, its length in the last element.
  std::array<std::array<char, 4>, 256> utf8_of_byte_ = {};
};

// Appends `code_point` to `out` as UTF-8; one that no character may have (a surrogate, zero, above
// U+10FFFF) becomes U+FFFD.
void AppendUtf8(char32_t code_point, std::string& out);

}  // namespace shelvex::host::catalogue::internal
