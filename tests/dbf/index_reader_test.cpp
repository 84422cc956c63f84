/*
 * Builds MDX and CDX index images in a temporary folder with test-support writers, then reads them
 * back through FindTableFiles and ReadProductionIndex, or directly through ReadIndexFile. The
 * well-formed cases check that tags come back in creation order with their names, key columns,
 * per-column case and descending flags and option bits. They also check that a CDX file beside an
 * MDX file is the one read. The damage cases alter single fields of a good image, cut it short,
 * fill it with random bytes or put a folder in its place, and each requires an empty tag list plus
 * a warning that starts with the index file's name.
 */
#include "dbf/index_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tests/support/index_writer.h"
#include "tests/support/temp_folder.h"

namespace shelvex::dbf {
namespace {

// Expected key_columns are one-based positions in this list: ID is 1 and TITLE is 4.
const std::vector<std::string> kColumns = {"ID", "LAST", "FIRST", "TITLE", "ADDED", "COPIES"};
const std::string kColumnTypes = "NCCCDN";

enum class Format { kMdx, kCdx };

test_support::IndexImage Build(Format format,
                               const std::vector<test_support::IndexTagToWrite>& tags) {
  return format == Format::kMdx ? test_support::BuildMdx(tags, "BOOKS")
                                : test_support::BuildCdx(tags);
}

// One tag of each kind the export tells apart, in an order that is not the order of their names.
std::vector<test_support::IndexTagToWrite> SampleTags() {
  // The reader tests index into this order: ID is a unique numeric key, NAMES a descending pair of
  // columns with mixed case handling, TITLE a lower-case upper() with blanks, and ADDED a unique
  // descending DTOS expression.
  return {
      {.name = "ID", .expression = "ID", .unique = true, .key_type = 'N', .key_length = 8},
      {.name = "NAMES", .expression = "UPPER(LAST)+FIRST", .descending = true, .key_length = 40},
      {.name = "TITLE", .expression = "upper( title )", .key_length = 60},
      {.name = "ADDED",
       .expression = "DTOS(ADDED)",
       .unique = true,
       .descending = true,
       .key_length = 8},
  };
}

// Table and index names are given separately, so the cases cover table and index names that differ
// only in letter case.
struct LookupCase {
  Format format;
  const char* table;
  const char* index;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.index; }

class ProductionIndexTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ProductionIndexTest, ReadsEveryTagWithItsFlagsAndKey) {
  test_support::TempFolder folder;
  test_support::WriteIndexImage(folder / GetParam().index, Build(GetParam().format, SampleTags()));
  // Seeded with text so the test shows a successful read empties the warning rather than leaving
  // it as it was.
  std::string warning = "left over from an earlier table";

  const std::vector<IndexDescription> tags = ReadProductionIndex(
      FindTableFiles(folder / GetParam().table), kColumns, &warning, kColumnTypes);

  EXPECT_EQ(warning, "");
  ASSERT_EQ(tags.size(), 4u);
  EXPECT_EQ(tags[0].name, "ID");
  EXPECT_EQ(tags[0].key_columns, std::vector<int>{1});
  EXPECT_EQ(tags[0].key_fields, "ID");
  // A unique single-column tag yields the unique bit alone.
  EXPECT_EQ(tags[0].Options(), kIndexUnique);

  EXPECT_EQ(tags[1].name, "NAMES");
  EXPECT_EQ(tags[1].expression, "UPPER(LAST)+FIRST");
  EXPECT_EQ(tags[1].key_columns, (std::vector<int>{2, 3}));
  EXPECT_EQ(tags[1].key_fields, "LAST;FIRST");
  EXPECT_EQ(tags[1].case_insensitive, (std::vector<bool>{true, false}));
  // The tag's single descending flag is repeated once for each key column.
  EXPECT_EQ(tags[1].descending_columns, (std::vector<bool>{true, true}));
  // FIRST is compared with its case, so the index as a whole is not case-insensitive.
  EXPECT_EQ(tags[1].Options(), kIndexDescending);

  EXPECT_EQ(tags[2].name, "TITLE");
  EXPECT_EQ(tags[2].key_columns, std::vector<int>{4});
  EXPECT_EQ(tags[2].key_fields, "TITLE");
  EXPECT_EQ(tags[2].descending_columns, std::vector<bool>{false});
  // UPPER on the tag's only column makes the whole tag case-insensitive.
  EXPECT_EQ(tags[2].Options(), kIndexCaseInsensitive);

  EXPECT_EQ(tags[3].name, "ADDED");
  EXPECT_TRUE(tags[3].key_columns.empty());
  EXPECT_EQ(tags[3].key_fields, "DTOS(ADDED)");
  // DTOS is not a bare column, so key_columns stays empty and key_fields falls back to the
  // expression text.
  EXPECT_EQ(tags[3].Options(), kIndexUnique | kIndexDescending | kIndexExpression);

  for (const IndexDescription& tag : tags) EXPECT_FALSE(tag.primary) << tag.name;
}

INSTANTIATE_TEST_SUITE_P(Formats, ProductionIndexTest,
                         ::testing::Values(LookupCase{Format::kMdx, "BOOKS.DBF", "BOOKS.MDX"},
                                           LookupCase{Format::kMdx, "books.dbf", "Books.mdx"},
                                           LookupCase{Format::kCdx, "BOOKS.DBF", "BOOKS.CDX"},
                                           LookupCase{Format::kCdx, "Books.DBF", "books.cdx"}));

TEST(ProductionIndex, NoIndexFileGivesNoTagsAndNoWarning) {
  test_support::TempFolder folder;
  std::string warning = "stale";
  // With no index file, the result is empty and the warning is cleared; a null warning pointer is
  // accepted too.
  EXPECT_TRUE(
      ReadProductionIndex(FindTableFiles(folder / "BOOKS.DBF"), kColumns, &warning).empty());
  EXPECT_EQ(warning, "");
  EXPECT_TRUE(ReadProductionIndex(FindTableFiles(folder / "BOOKS.DBF"), kColumns, nullptr).empty());
}

TEST(ProductionIndex, CompoundIndexWinsOverMultipleIndex) {
  test_support::TempFolder folder;
  // Both files exist with different tag names, so the one tag read back shows which file was
  // chosen.
  test_support::WriteIndexImage(folder / "BOOKS.MDX",
                                test_support::BuildMdx({{.name = "FROMMDX", .expression = "ID"}}));
  test_support::WriteIndexImage(folder / "BOOKS.CDX",
                                test_support::BuildCdx({{.name = "FROMCDX", .expression = "ID"}}));
  std::string warning;
  const std::vector<IndexDescription> tags =
      ReadProductionIndex(FindTableFiles(folder / "BOOKS.DBF"), kColumns, &warning);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].name, "FROMCDX");
}

TEST(CompoundIndex, CandidateKeyIsUniqueAndFilteredTagIsAnExpression) {
  test_support::TempFolder folder;
  test_support::WriteIndexImage(
      folder / "BOOKS.CDX",
      test_support::BuildCdx(
          {{.name = "ID", .expression = "ID", .candidate = true},
           {.name = "ACTIVE", .expression = "LAST", .unique = true, .filter = "COPIES > 0"}}));
  // The candidate tag reads back as unique. The filter makes the ACTIVE tag an expression even
  // though its key is the bare column LAST, and key_fields still names LAST.
  const std::vector<IndexDescription> tags = ReadIndexFile(folder / "BOOKS.CDX", kColumns);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_TRUE(tags[0].unique);
  EXPECT_EQ(tags[0].key_columns, std::vector<int>{1});
  EXPECT_EQ(tags[1].filter, "COPIES > 0");
  EXPECT_TRUE(tags[1].is_expression);
  EXPECT_EQ(tags[1].key_fields, "LAST");
  EXPECT_EQ(tags[1].Options(), kIndexUnique | kIndexExpression);
}

TEST(CompoundIndex, TagListOverSeveralLeavesKeepsTheOrderOfCreation) {
  const std::vector<std::string> names = {"ZETA",   "ALPHA",   "MIKE", "BRAVO",
                                          "YANKEE", "CHARLIE", "XRAY"};
  std::vector<test_support::IndexTagToWrite> tags_to_write;
  for (const std::string& name : names)
    tags_to_write.push_back({.name = name, .expression = "LAST"});
  test_support::TempFolder folder;
  // At most two tags per leaf spreads the seven tags over several tag-list leaves. The names are
  // not in alphabetical order, so only a read that keeps creation order matches.
  test_support::WriteIndexImage(folder / "BOOKS.CDX",
                                test_support::BuildCdx(tags_to_write, /*tags_per_leaf=*/2));

  std::vector<std::string> read;
  for (const IndexDescription& tag : ReadIndexFile(folder / "BOOKS.CDX", kColumns))
    read.push_back(tag.name);
  EXPECT_EQ(read, names);
}

TEST(MultipleIndex, SumOfNumericColumnsIsAnExpression) {
  // Without the column types the key type of the tag still tells "+" as a sum.
  test_support::TempFolder folder;
  test_support::WriteIndexImage(
      folder / "BOOKS.MDX",
      test_support::BuildMdx(
          {{.name = "TOTAL", .expression = "ID+COPIES", .key_type = 'N', .key_length = 12},
           {.name = "NAMES", .expression = "LAST+FIRST", .key_type = 'C', .key_length = 40}}));
  // No column types are passed here, so only the tag key types, N for TOTAL and C for NAMES,
  // separate the sum from the concatenation.
  const std::vector<IndexDescription> tags = ReadIndexFile(folder / "BOOKS.MDX", kColumns);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_TRUE(tags[0].is_expression);
  EXPECT_EQ(tags[1].key_columns, (std::vector<int>{2, 3}));
}

// ---- Damaged files: an empty list and a warning that names the file, whatever the bytes say.

void ExpectRejected(const std::filesystem::path& table, const std::string& index_name,
                    const std::string& what) {
  std::string warning;
  const std::vector<IndexDescription> tags =
      ReadProductionIndex(FindTableFiles(table), kColumns, &warning);
  EXPECT_TRUE(tags.empty()) << what;
  // rfind at position 0 is a prefix test: the warning must begin with the file name, a colon and a
  // space, as in "BOOKS.MDX: ...".
  EXPECT_EQ(warning.rfind(index_name + ": ", 0), 0u) << what << ": " << warning;
}

struct DamageCase {
  const char* what;
  Format format;
  // Spoils the freshly built image in place before it is written to disk.
  std::function<void(test_support::IndexImage&)> damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

class DamagedIndexTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedIndexTest, GivesNoTagsAndAWarning) {
  const DamageCase& c = GetParam();
  std::vector<test_support::IndexTagToWrite> tags_to_write = SampleTags();
  test_support::IndexImage image = c.format == Format::kMdx
                                       ? test_support::BuildMdx(tags_to_write)
                                       : test_support::BuildCdx(tags_to_write, 2);
  c.damage(image);
  test_support::TempFolder folder;
  const std::string index_name = c.format == Format::kMdx ? "BOOKS.MDX" : "BOOKS.CDX";
  test_support::WriteIndexImage(folder / index_name, image);
  ExpectRejected(folder / "BOOKS.DBF", index_name, c.what);
}

// Offset of the second entry in the MDX tag table, one entry length past the table's start.
constexpr std::size_t kMdxEntry2 =
    test_support::kMdxTagTableOffset + test_support::kMdxTagEntryLength;

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedIndexTest,
    ::testing::Values(
        DamageCase{"mdx: zero length", Format::kMdx,
                   [](test_support::IndexImage& i) { i.bytes.clear(); }},
        DamageCase{"mdx: header only", Format::kMdx,
                   [](test_support::IndexImage& i) { i.bytes.resize(300); }},
        DamageCase{"mdx: tag header past the end", Format::kMdx,
                   [](test_support::IndexImage& i) {
                     // Points the second tag entry at a header offset far beyond the end of any
                     // image built here.
                     test_support::PutLe32(i.bytes, kMdxEntry2, 0x00FFFFFF);
                   }},
        DamageCase{
            "mdx: tag header on the file header", Format::kMdx,
            [](test_support::IndexImage& i) { test_support::PutLe32(i.bytes, kMdxEntry2, 0); }},
        DamageCase{
            "mdx: two tags on one header", Format::kMdx,
            [](test_support::IndexImage& i) { test_support::PutLe32(i.bytes, kMdxEntry2, 4); }},
        DamageCase{"mdx: root block past the end", Format::kMdx,
                   [](test_support::IndexImage& i) {
                     // tag_headers holds each tag's header offset; this writes a huge value at the
                     // start of the fourth tag's header, where the case places its root block.
                     test_support::PutLe32(i.bytes, i.tag_headers[3], 0x7FFFFFFF);
                   }},
        DamageCase{"mdx: more tags in use than the table holds", Format::kMdx,
                   [](test_support::IndexImage& i) { test_support::PutLe16(i.bytes, 28, 49); }},
        DamageCase{"mdx: tag table entries of no length", Format::kMdx,
                   [](test_support::IndexImage& i) { i.bytes[26] = 0; }},
        DamageCase{"mdx: block size of no pages", Format::kMdx,
                   [](test_support::IndexImage& i) { test_support::PutLe16(i.bytes, 22, 100); }},
        DamageCase{"mdx: tag name of control bytes", Format::kMdx,
                   [](test_support::IndexImage& i) { i.bytes[kMdxEntry2 + 4] = '\x01'; }},
        DamageCase{"mdx: key expression missing", Format::kMdx,
                   [](test_support::IndexImage& i) { i.bytes[i.tag_headers[1] + 24] = '\0'; }},
        DamageCase{"cdx: zero length", Format::kCdx,
                   [](test_support::IndexImage& i) { i.bytes.clear(); }},
        DamageCase{"cdx: header cut short", Format::kCdx,
                   [](test_support::IndexImage& i) { i.bytes.resize(700); }},
        DamageCase{"cdx: no compact index", Format::kCdx,
                   [](test_support::IndexImage& i) { i.bytes[14] = 0; }},
        DamageCase{
            "cdx: tag list root past the end", Format::kCdx,
            [](test_support::IndexImage& i) { test_support::PutLe32(i.bytes, 0, 0x40000000); }},
        DamageCase{"cdx: tag list root between nodes", Format::kCdx,
                   [](test_support::IndexImage& i) { test_support::PutLe32(i.bytes, 0, 1100); }},
        DamageCase{"cdx: leaf that is its own right neighbour", Format::kCdx,
                   [](test_support::IndexImage& i) {
                     // Sets the word at offset 8 of the first leaf to the leaf's own offset, which
                     // the case names its right neighbour; the read must end in rejection rather
                     // than a loop.
                     test_support::PutLe32(i.bytes, i.tag_list_nodes[0] + 8, i.tag_list_nodes[0]);
                   }},
        DamageCase{"cdx: interior node pointing to itself", Format::kCdx,
                   [](test_support::IndexImage& i) {
                     // The last entry of tag_list_nodes is taken as the interior root; its first
                     // entry's child pointer is written big-endian, unlike the little-endian
                     // fields elsewhere.
                     const auto root = static_cast<std::uint32_t>(i.tag_list_nodes.back());
                     test_support::PutBe32(i.bytes, root + 12 + 10 + 4,
                                           root);  // the first entry's child
                   }},
        DamageCase{"cdx: interior node without keys", Format::kCdx,
                   [](test_support::IndexImage& i) {
                     test_support::PutLe16(i.bytes, i.tag_list_nodes.back() + 2, 0);
                   }},
        DamageCase{"cdx: leaf claiming more keys than fit", Format::kCdx,
                   [](test_support::IndexImage& i) {
                     test_support::PutLe16(i.bytes, i.tag_list_nodes[0] + 2, 0xFFFF);
                   }},
        DamageCase{"cdx: leaf packing of zero bytes", Format::kCdx,
                   [](test_support::IndexImage& i) { i.bytes[i.tag_list_nodes[0] + 23] = 0; }},
        DamageCase{"cdx: leaf bit widths wider than its entries", Format::kCdx,
                   [](test_support::IndexImage& i) { i.bytes[i.tag_list_nodes[0] + 20] = 40; }},
        DamageCase{"cdx: tag header no compact index", Format::kCdx,
                   [](test_support::IndexImage& i) { i.bytes[i.tag_headers[2] + 14] = 0; }},
        DamageCase{"cdx: tag root past the end", Format::kCdx,
                   [](test_support::IndexImage&
                          i) { test_support::PutLe32(i.bytes, i.tag_headers[2], 0x7FFFFF00); }},
        DamageCase{"cdx: tag keys of no length", Format::kCdx,
                   [](test_support::IndexImage&
                          i) { test_support::PutLe16(i.bytes, i.tag_headers[0] + 12, 0); }},
        DamageCase{"cdx: key expression missing", Format::kCdx,
                   [](test_support::IndexImage& i) { i.bytes[i.tag_headers[0] + 512] = '\0'; }}),
    [](const ::testing::TestParamInfo<DamageCase>& info) {
      // Names instances by position, because the descriptive strings hold spaces and colons that
      // gtest does not allow in test names.
      return "Case" + std::to_string(info.index);
    });

TEST(DamagedIndex, CutShortFilesAreRejected) {
  test_support::TempFolder folder;
  const std::vector<test_support::IndexTagToWrite> one_tag = {{.name = "ID", .expression = "ID"}};
  for (Format format : {Format::kMdx, Format::kCdx}) {
    const test_support::IndexImage whole =
        format == Format::kMdx ? test_support::BuildMdx(one_tag) : test_support::BuildCdx(one_tag);
    const std::string name = format == Format::kMdx ? "BOOKS.MDX" : "BOOKS.CDX";
    // Every cut short of the whole file loses some structure; a prime stride meets each of them at
    // varied points, and the cut by a single byte is always tried.
    std::vector<std::size_t> lengths = {whole.bytes.size() - 1};
    // Lengths 0, 61, 122 and so on below the full size, after the length one byte short added
    // first.
    for (std::size_t length = 0; length < whole.bytes.size(); length += 61)
      lengths.push_back(length);
    for (std::size_t length : lengths) {
      test_support::WriteAll(folder / name, std::string_view(whole.bytes).substr(0, length));
      ExpectRejected(folder / "BOOKS.DBF", name,
                     name + " cut to " + std::to_string(length) + " bytes");
      // Stops at the first failing length so one fault does not produce a failure for every later
      // cut.
      if (HasFailure()) return;
    }
    // Removes the file so the next format is tried with only its own index present.
    std::filesystem::remove(folder / name);
  }
}

TEST(DamagedIndex, RandomBytesAreRejected) {
  test_support::TempFolder folder;
  // A fixed seed draws the same bytes on every run, so a failing round can be repeated.
  std::mt19937 random(20240315);
  for (const char* name : {"BOOKS.MDX", "BOOKS.CDX"}) {
    for (int round = 0; round < 100; ++round) {
      // Sizes run from 512 to 8192 bytes in steps of 512.
      std::string bytes(512 * (1 + random() % 16), '\0');
      for (char& byte : bytes) byte = static_cast<char>(random());
      test_support::WriteAll(folder / name, bytes);
      ExpectRejected(folder / "BOOKS.DBF", name,
                     std::string(name) + " round " + std::to_string(round));
      if (HasFailure()) return;
    }
    std::filesystem::remove(folder / name);
  }
}

TEST(DamagedIndex, FolderInPlaceOfTheFileIsRejected) {
  test_support::TempFolder folder;
  // A directory under the index name must be reported through the warning like a damaged file, not
  // thrown from ReadProductionIndex.
  std::filesystem::create_directory(folder / "BOOKS.MDX");
  ExpectRejected(folder / "BOOKS.DBF", "BOOKS.MDX", "a folder");
}

TEST(ReadIndexFile, ThrowsForAFileOfNeitherKind) {
  test_support::TempFolder folder;
  // Even a well-formed MDX image under a .NDX name makes ReadIndexFile throw Error, whereas
  // ReadProductionIndex reports problems through its warning.
  test_support::WriteIndexImage(folder / "BOOKS.NDX", test_support::BuildMdx(SampleTags()));
  EXPECT_THROW(ReadIndexFile(folder / "BOOKS.NDX", kColumns), Error);
}

}  // namespace
}  // namespace shelvex::dbf
