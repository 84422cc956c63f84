/*
 * Runs tables of input and expected output through the site's text helpers. These cover HTML
 * escaping that replaces invalid or control bytes, URL building and percent-encoding, which values
 * may become external links or cover origins, ISBN normalisation, and field labels. Each helper is
 * a pure function of its arguments, so a new case is just another row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "server/site/covers.h"
#include "server/site/html_text.h"
#include "server/site/item_fields.h"
#include "server/site/url.h"

namespace shelvex::host::site {
namespace {

// The five characters with HTML meaning are escaped, while valid multibyte UTF-8, newline and tab
// pass through unchanged. NUL and BEL each become the three-byte replacement sequence, and so does
// each lone byte of invalid UTF-8. The encoded surrogate gives three replacements and the overlong
// pair two: one per byte.
TEST(SiteText, EscapesEveryCharacterThatMeansSomethingInHtml) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      {"Salt & Stone", "Salt &amp; Stone"},
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
      {"Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x9A", "Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x9A"},
      {"line\nbreak\ttab", "line\nbreak\ttab"},
      {std::string("nul\0bell\x07", 9),
       "nul\xEF\xBF\xBD"
       "bell\xEF\xBF\xBD"},
      {"latin1 \xE9t\xE9", "latin1 \xEF\xBF\xBDt\xEF\xBF\xBD"},  // bytes that are not UTF-8
      {"\xED\xA0\x80 \xC0\xAF",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate, overlong
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeHtml(c.text), c.escaped) << c.text;
  // The length limit of 3 would cut the two-byte character in half, so its first byte is dropped
  // too.
  EXPECT_EQ(ValidUtf8("ab\xC3\xA9", 3), "ab");  // never half a character
  // Commas go every three digits from the right; three digits or fewer get none.
  EXPECT_EQ(GroupedNumber(1234567), "1,234,567");
  EXPECT_EQ(GroupedNumber(999), "999");
}

TEST(SiteText, AddressesKeepEachValueOneValue) {
  // Empty values such as q are left out, and a space becomes %20, not +.
  EXPECT_EQ(SiteUrl("/", {{"user", "Oak Hill"}, {"q", ""}, {"page", "2"}}),
            "/?user=Oak%20Hill&page=2");
  // &, =, #, / and ? are encoded, so a value can never start a new parameter or a fragment. Each
  // UTF-8 byte is encoded separately.
  EXPECT_EQ(SiteUrl("/details", {{"user", "a&b=c"}, {"item", "#1/2?\xC3\xA9"}}),
            "/details?user=a%26b%3Dc&item=%231%2F2%3F%C3%A9");
  EXPECT_EQ(SiteUrl("/", {}), "/");
  // Letters, digits and -_.~ stay; + and % are encoded.
  EXPECT_EQ(PercentEncode("A-z_0.9~+%"), "A-z_0.9~%2B%25");
}

// Only http and https, in any case, become links. The scheme is lowercased, blanks around the
// value are trimmed, and UTF-8 is percent-encoded. A missing host, a space or a control byte
// refuses the link.
TEST(SiteText, OnlyWebAddressesBecomeLinks) {
  struct Case {
    std::string value;
    std::optional<std::string> link;
  };
  const Case cases[] = {
      {"https://shop.example/b?x=1&y=2", "https://shop.example/b?x=1&y=2"},
      {"  HTTP://Shop.example/a  ", "http://Shop.example/a"},
      {"http://shop.example/caf\xC3\xA9", "http://shop.example/caf%C3%A9"},
      {"javascript:alert(1)", std::nullopt},
      {"JaVaScRiPt:alert(1)", std::nullopt},
      {"data:text/html,x", std::nullopt},
      {"//shop.example/x", std::nullopt},
      {"shop.example", std::nullopt},
      {"http://", std::nullopt},
      {"http:///path", std::nullopt},
      {"http://shop.example/a b", std::nullopt},
      {"http://shop.example/\x01", std::nullopt},
      {"ftp://files.example/x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ExternalLink(c.value), c.link) << c.value;
  // The origin keeps scheme, host and port and drops the path; a semicolon or a non-web scheme
  // gives no origin.
  EXPECT_EQ(OriginOf("https://covers.example.org/{isbn}.jpg"), "https://covers.example.org");
  EXPECT_EQ(OriginOf("https://covers.example.org:8443"), "https://covers.example.org:8443");
  EXPECT_EQ(OriginOf("https://x.example;script-src"), std::nullopt);
  EXPECT_EQ(OriginOf("file:///covers/{isbn}.jpg"), std::nullopt);
}

TEST(SiteText, IsbnsAndLabelsAsPatronsSeeThem) {
  struct IsbnCase {
    std::string value;
    std::string isbn;
  };
  // Blanks and hyphens are dropped and a final x is uppercased. An X elsewhere, any prefix text,
  // or 17 digits give an empty result.
  const IsbnCase isbns[] = {
      {"978-0-14-044913-6", "9780140449136"},
      {" 0 306 40615 2 ", "0306406152"},
      {"080442957x", "080442957X"},
      {"0804X42957", ""},
      {"ISBN 0306406152", ""},
      {"../../etc/passwd", ""},
      {"97801404491361234", ""},
      {"", ""},
  };
  for (const IsbnCase& c : isbns) EXPECT_EQ(NormalIsbn(c.value), c.isbn) << c.value;

  struct LabelCase {
    std::string name;
    std::string label;
  };
  // Underscores become spaces and words are capitalised, except ISBN and ID, which stay uppercase.
  // A name that already has mixed case is kept as it stands.
  const LabelCase labels[] = {
      {"TITLE", "Title"},     {"DATE_IN", "Date in"},         {"ISBN", "ISBN"},
      {"BOOK_ID", "Book ID"}, {"Call Number", "Call Number"}, {"YEAR2", "Year2"},
  };
  for (const LabelCase& c : labels) EXPECT_EQ(FieldLabel(c.name), c.label) << c.name;
}

}  // namespace
}  // namespace shelvex::host::site
