/*
 * Checks that MediaTypeForExtension consults the given mime.types-style table first, falls back to
 * a built-in table, and gives application/octet-stream for anything unknown.
 */
#include "platform/media_type.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace shelvex::platform {
namespace {

TEST(MediaType, LooksUpTheSystemTableThenTheBuiltInOne) {
  test_support::TempFolder folder;
  const auto table = folder / "mime.types";
  // Extensions are separated by runs of blanks or tabs, and # starts a comment, so neither the zip
  // on the comment line nor "trailing" maps to anything.
  test_support::WriteAll(table,
                         "# comment zip\n"
                         "application/epub+zip\t\tepub\n"
                         "application/zip\t\t\t\tzip  ZIPX # trailing\n"
                         "text/plain txt\n");
  EXPECT_EQ(MediaTypeForExtension("zip", table), "application/zip");
  // A leading dot and upper case are ignored, and ZIPX in the table matches zipx.
  EXPECT_EQ(MediaTypeForExtension(".ZIP", table), "application/zip");
  EXPECT_EQ(MediaTypeForExtension("zipx", table), "application/zip");
  // xml is absent from the file, so the built-in table answers.
  EXPECT_EQ(MediaTypeForExtension("xml", table), "text/xml");
  EXPECT_EQ(MediaTypeForExtension("trailing", table), "application/octet-stream");
  EXPECT_EQ(MediaTypeForExtension("zip", folder / "missing.types"), "application/x-zip-compressed");
  EXPECT_EQ(MediaTypeForExtension(".Zip", folder / "missing.types"),
            "application/x-zip-compressed");
  EXPECT_EQ(MediaTypeForExtension("qqq", folder / "missing.types"), "application/octet-stream");
  EXPECT_EQ(MediaTypeForExtension("", table), "application/octet-stream");
}

}  // namespace
}  // namespace shelvex::platform
