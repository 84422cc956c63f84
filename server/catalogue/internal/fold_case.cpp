/*
 * Case helpers for comparing names: Unicode full case folding through ICU with an ASCII shortcut,
 * an ASCII-only case-insensitive comparison, and blank trimming. FoldCase goes from UTF-8 to
 * UTF-16, folds, and converts back. It returns the input unchanged if any ICU step fails.
 */
#include "server/catalogue/internal/fold_case.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

namespace shelvex::host::catalogue::internal {

std::string FoldCase(std::string_view utf8) {
  bool ascii = true;
  // The shortcut applies only when every byte is below 0x80, so "ABC" becomes "abc" without ICU.
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string folded(utf8);
    for (char& c : folded) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return folded;
  }
  UErrorCode error = U_ZERO_ERROR;
  // UTF-16 never needs more units than there are UTF-8 bytes, so size + 1 units fit. Invalid bytes
  // become U+FFFD.
  std::vector<UChar> utf16(utf8.size() + 1);
  int32_t units = 0;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &units, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &error);
  if (U_FAILURE(error)) return std::string(utf8);
  // Full folding may lengthen the text (ß becomes ss): three units a unit is always enough.
  std::vector<UChar> folded(static_cast<std::size_t>(units) * 3 + 1);
  const int32_t folded_units = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()),
                                             utf16.data(), units, U_FOLD_CASE_DEFAULT, &error);
  if (U_FAILURE(error)) return std::string(utf8);
  // Each UTF-16 unit needs at most three UTF-8 bytes.
  std::string out(static_cast<std::size_t>(folded_units) * 3, '\0');
  int32_t length = 0;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, folded.data(),
                     folded_units, 0xFFFD, nullptr, &error);
  if (U_FAILURE(error)) return std::string(utf8);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // For " \tab " first is 2 and last is 3, giving "ab".
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace shelvex::host::catalogue::internal
