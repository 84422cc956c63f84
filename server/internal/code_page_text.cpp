/*
 * Converts text between UTF-8 and a named code page with ICU. Each call opens a fresh pair of
 * converters, which a unique_ptr deleter closes on every exit. The conversion runs as one
 * ucnv_convertEx pass into a preallocated buffer that is then cut to the length written.
 */
#include "server/internal/code_page_text.h"

#include <unicode/ucnv.h>

#include <memory>

#include "platform/error.h"

namespace shelvex::host::internal {

namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter Open(std::string_view name) {
  UErrorCode error = U_ZERO_ERROR;
  Converter converter(ucnv_open(std::string(name).c_str(), &error));
  // ICU reports an unknown name through `error`, and the message repeats the name as given.
  if (U_FAILURE(error)) throw Error(std::string(name) + ": not a code page ICU knows");
  return converter;
}

// `text` from `from` to `to`; nullopt when a character cannot be written in `to`.
std::optional<std::string> Convert(std::string_view text, UConverter* to, UConverter* from) {
  UErrorCode error = U_ZERO_ERROR;
  // With the STOP callback, a character `to` cannot encode ends the conversion with an error
  // instead of a substitute, and Convert turns that into nullopt.
  ucnv_setFromUCallBack(to, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
  // Room for four output bytes per input byte plus four: 10 input bytes get a 44-byte buffer. A
  // conversion that runs out of room fails like any other and gives nullopt.
  std::string out(text.size() * 4 + 4, '\0');
  char* target = out.data();
  const char* source = text.data();
  // The two true flags reset both converters first and treat the end of `text` as the end of
  // input, so the whole conversion happens in this one call.
  ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, source + text.size(), nullptr,
                 nullptr, nullptr, nullptr, true, true, &error);
  if (U_FAILURE(error)) return std::nullopt;
  // `target` now points just past the last byte written.
  out.resize(static_cast<std::size_t>(target - out.data()));
  return out;
}

}  // namespace

std::optional<std::string> ToCodePage(std::string_view utf8, std::string_view code_page) {
  Converter to = Open(code_page);
  Converter from = Open("UTF-8");
  return Convert(utf8, to.get(), from.get());
}

std::string FromCodePage(std::string_view bytes, std::string_view code_page) {
  Converter to = Open("UTF-8");
  Converter from = Open(code_page);
  // UTF-8 takes every character, and an unmapped byte becomes U+FFFD on the way in.
  return Convert(bytes, to.get(), from.get()).value_or(std::string());
}

}  // namespace shelvex::host::internal
