#include "platform/internal/windows_oem_pages.h"

#include <algorithm>
#include <iterator>

namespace shelvex::platform::internal {

namespace {

// ICU's DOS code pages follow IBM's tables, the cataloguing program's platform Microsoft's (the
// published mappings of each OEM code page). They differ in a few bytes:
// - IBM rotates three control codes (0x1A is U+001C, 0x1C is U+007F, 0x7F is U+001A); Microsoft
//   keeps all of 0x00 to 0x7F as ASCII. Under IBM's table a DEL in a table would become a control
//   byte that XML does not allow.
// - 0xE6 is the micro sign U+00B5 for Microsoft, the Greek mu U+03BC for IBM, in the pages that
//   have it there; the ANSI code page has only the micro sign.
// - 0xAA of 852 is the not sign U+00AC for Microsoft; IBM leaves the byte undefined.
// Every other byte of these pages is the same in both, which a test checks against another
// reader's copy of the Microsoft tables.
constexpr WindowsByte kAsciiOnly[] = {{0x1A, u'\u001A'}, {0x1C, u'\u001C'}, {0x7F, u'\u007F'}};
constexpr WindowsByte kAsciiAndMicro[] = {
    {0x1A, u'\u001A'}, {0x1C, u'\u001C'}, {0x7F, u'\u007F'}, {0xE6, u'\u00B5'}};
constexpr WindowsByte kAsciiAndNot[] = {
    {0x1A, u'\u001A'}, {0x1C, u'\u001C'}, {0x7F, u'\u007F'}, {0xAA, u'\u00AC'}};

struct Page {
  std::string_view icu_name;
  std::span<const WindowsByte> differences;
};
constexpr Page kPages[] = {
    {"ibm-437_P100-1995", kAsciiAndMicro}, {"ibm-737_P100-1997", kAsciiOnly},
    {"ibm-775_P100-1996", kAsciiOnly},     {"ibm-850_P100-1995", kAsciiOnly},
    {"ibm-852_P100-1995", kAsciiAndNot},   {"ibm-857_P100-1995", kAsciiOnly},
    {"ibm-858_P100-1997", kAsciiOnly},     {"ibm-860_P100-1995", kAsciiAndMicro},
    {"ibm-861_P100-1995", kAsciiAndMicro}, {"ibm-862_P100-1995", kAsciiAndMicro},
    {"ibm-863_P100-1995", kAsciiAndMicro}, {"ibm-865_P100-1995", kAsciiAndMicro},
    {"ibm-866_P100-1995", kAsciiOnly},
};

}  // namespace

std::span<const WindowsByte> WindowsOemDifferences(std::string_view icu_name) {
  const auto* page = std::find_if(std::begin(kPages), std::end(kPages),
                                  [&](const Page& p) { return p.icu_name == icu_name; });
  if (page == std::end(kPages)) return {};
  return page->differences;
}

}  // namespace shelvex::platform::internal
