/*
 * Converts raw text in a named code page to UTF-8, decoding numeric character references and the
 * five XML named entities on the way. Append cuts the input at each recognised reference: runs
 * between references go through AppendPlain and each reference through AppendUtf8. For a
 * single-byte code page AppendPlain uses a 256-entry table built in the constructor; for other
 * code pages it calls ICU's converter through a reused UTF-16 buffer. A '&' that starts no
 * reference is kept as plain text.
 */
#include "server/catalogue/internal/text_decoder.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstring>
#include <vector>

#include "platform/error.h"

namespace shelvex::host::catalogue::internal {

// Holds the ICU handle, closed with the decoder, and a UTF-16 buffer that is grown as needed and
// reused across calls.
struct TextDecoder::Converter {
  UConverter* handle = nullptr;
  std::vector<UChar> utf16;
  ~Converter() {
    if (handle != nullptr) ucnv_close(handle);
  }
};

namespace {

// A character reference "&#233;" / "&#xE9;" or one of the five named entities at the start of
// `text` (which begins with "&"). Gives its length, 0 when `text` starts no reference.
std::size_t ParseReference(std::string_view text, char32_t& code_point) {
  const std::size_t end = text.find(';', 1);
  // The limit caps the name at 11 characters; "&#233;" has its ';' at 5, gives body "#233" and
  // code point 233, and returns 6.
  if (end == std::string_view::npos || end > 12) return 0;
  const std::string_view body = text.substr(1, end - 1);
  if (body.size() >= 2 && body[0] == '#') {
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    std::uint32_t value = 0;
    for (char c : digits) {
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return 0;
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      if (value > 0x10FFFF) value = 0x110000;  // stays out of range without overflowing
    }
    // A value clamped to 0x110000 reaches AppendUtf8 out of range, so "&#99999999;" becomes
    // U+FFFD.
    code_point = value;
    return end + 1;
  }
  static constexpr struct {
    std::string_view name;
    char32_t code_point;
  } kNamed[] = {{"quot", '"'}, {"amp", '&'}, {"apos", '\''}, {"lt", '<'}, {"gt", '>'}};
  for (const auto& named : kNamed) {
    if (body == named.name) {
      code_point = named.code_point;
      return end + 1;
    }
  }
  return 0;
}

}  // namespace

void AppendUtf8(char32_t c, std::string& out) {
  // NUL, surrogates and values past U+10FFFF become U+FFFD. Example: U+00E9 gives 0xC0 | 3 = 0xC3,
  // then 0x80 | 0x29 = 0xA9.
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

TextDecoder::TextDecoder(std::string_view code_page)
    : code_page_(code_page), converter_(std::make_unique<Converter>()) {
  UErrorCode error = U_ZERO_ERROR;
  converter_->handle = ucnv_open(code_page_.c_str(), &error);
  if (U_FAILURE(error)) {
    // An unknown name throws here, so a constructed decoder always has an open converter.
    throw Error("code page \"" + code_page_ + "\": unknown to ICU (" + u_errorName(error) + ")");
  }
  single_byte_ = ucnv_getMaxCharSize(converter_->handle) == 1;
  if (!single_byte_) return;
  // A single-byte code page is converted through a table, so that a million rows cost no ICU calls.
  for (int byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    UChar unit[4];
    error = U_ZERO_ERROR;
    // Each slot holds up to three UTF-8 bytes in [0..2], enough for one UTF-16 unit, and its
    // length in [3]. Only the first unit is kept: a byte that maps to a surrogate pair, or that
    // ICU cannot map, gets U+FFFD.
    const int32_t units = ucnv_toUChars(converter_->handle, unit, 4, &in, 1, &error);
    std::string utf8;
    if (U_FAILURE(error) || units < 1) {
      AppendUtf8(0xFFFD, utf8);
    } else {
      AppendUtf8(unit[0], utf8);
    }
    auto& slot = utf8_of_byte_[static_cast<std::size_t>(byte)];
    std::memcpy(slot.data(), utf8.data(), utf8.size());
    slot[3] = static_cast<char>(utf8.size());
  }
}

TextDecoder::~TextDecoder() = default;

void TextDecoder::AppendPlain(std::string_view bytes, std::string& out) {
  if (bytes.empty()) return;
  if (single_byte_) {
    for (char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      // Bytes below 0x80 are copied unchanged, so only table slots 0x80 to 0xFF are ever read.
      if (byte < 0x80) {
        out += c;
      } else {
        const auto& slot = utf8_of_byte_[byte];
        out.append(slot.data(), static_cast<std::size_t>(slot[3]));
      }
    }
    return;
  }
  auto& utf16 = converter_->utf16;
  utf16.resize(bytes.size() * 2 + 2);
  UErrorCode error = U_ZERO_ERROR;
  // Clears any state left in the converter by the previous run, so each run decodes on its own.
  ucnv_reset(converter_->handle);
  const int32_t units =
      ucnv_toUChars(converter_->handle, utf16.data(), static_cast<int32_t>(utf16.size()),
                    bytes.data(), static_cast<int32_t>(bytes.size()), &error);
  // Any conversion failure replaces the whole run with one U+FFFD.
  if (U_FAILURE(error)) {
    AppendUtf8(0xFFFD, out);
    return;
  }
  const std::size_t start = out.size();
  // Each UTF-16 unit gives at most three UTF-8 bytes (a surrogate pair's two units give four), so
  // units × 3 always suffices; the string is trimmed to the bytes written, and a failure drops the
  // appended run entirely.
  out.resize(start + static_cast<std::size_t>(units) * 3);
  int32_t written = 0;
  error = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data() + start, static_cast<int32_t>(out.size() - start), &written,
                     utf16.data(), units, 0xFFFD, nullptr, &error);
  out.resize(start + (U_FAILURE(error) ? 0 : static_cast<std::size_t>(written)));
}

// run_start marks plain text not yet written. Example: "a&lt;b&x" writes "a", then "<" with
// run_start at 5; "&x" has no ';', so it is skipped, and the final run "b&x" gives "a<b&x".
void TextDecoder::Append(std::string_view raw, std::string& out) {
  std::size_t run_start = 0;
  std::size_t at = 0;
  while (true) {
    at = raw.find('&', at);
    if (at == std::string_view::npos) break;
    char32_t code_point = 0;
    const std::size_t length = ParseReference(raw.substr(at), code_point);
    if (length == 0) {
      ++at;
      continue;
    }
    AppendPlain(raw.substr(run_start, at - run_start), out);
    AppendUtf8(code_point, out);
    at += length;
    run_start = at;
  }
  AppendPlain(raw.substr(run_start), out);
}

}  // namespace shelvex::host::catalogue::internal
