/*
 * Checks how BuildDatasetAttributes turns a table's index descriptions and optional LCID into the
 * PARAMS element of a data packet and into the default order. Each case is run against kColumns,
 * and the resulting attributes are written through a DataPacketWriter. The PARAMS text taken from
 * that output is compared along with the default order. Keys are 1-based column positions, with
 * case-insensitive and descending flags added as high bits.
 */
#include "export/data_packet_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packet/data_packet_writer.h"

namespace shelvex::exporting {
namespace {

// Key numbers are positions in this list: ID 1, TITLE 2, AUTHOR 3, ISBN 4. An index naming a field
// that is not here, such as GONE, adds nothing at all.
const std::vector<std::string> kColumns = {"ID", "TITLE", "AUTHOR", "ISBN"};

dbf::IndexDescription Index(std::string fields, bool unique, bool primary = false) {
  dbf::IndexDescription index;
  // The name is copied before the fields are moved into key_fields. In the other order, the name
  // would be taken from a moved-from string.
  index.name = fields;
  index.key_fields = std::move(fields);
  index.unique = unique;
  index.primary = primary;
  return index;
}

// The PARAMS element that the attributes give.
std::string Params(const DatasetAttributes& dataset) {
  packet::DataPacketWriter writer(0);
  for (const packet::PacketAttribute& attribute : dataset.attributes)
    writer.AddDatasetAttribute(attribute);
  writer.EndAttributes();
  const std::string packet(writer.Finish().view());
  const std::size_t start = packet.find("<PARAMS");
  // The slice runs from "<PARAMS" up to "</METADATA>", not including it. The expected texts show
  // that this slice is the PARAMS element alone.
  return packet.substr(start, packet.find("</METADATA>") - start);
}

struct KeysCase {
  const char* name;
  std::vector<dbf::IndexDescription> indexes;
  // nullopt leaves LCID out of PARAMS, as in NothingKnown.
  std::optional<std::int32_t> lcid;
  std::string params;
  std::vector<std::uint32_t> default_order;
};

class DatasetKeys : public ::testing::TestWithParam<KeysCase> {};

TEST_P(DatasetKeys, FollowTheChoiceRules) {
  const KeysCase& c = GetParam();
  const DatasetAttributes dataset = BuildDatasetAttributes(c.indexes, kColumns, c.lcid);
  EXPECT_EQ(Params(dataset), c.params);
  EXPECT_EQ(dataset.default_order, c.default_order);
}

dbf::IndexDescription CaseInsensitiveDescending(std::string fields) {
  dbf::IndexDescription index = Index(std::move(fields), true);
  index.case_insensitive_all = true;
  index.descending = true;
  return index;
}

dbf::IndexDescription WithColumnFlags(std::string fields, std::vector<bool> ci,
                                      std::vector<bool> descending) {
  dbf::IndexDescription index = Index(std::move(fields), true);
  index.case_insensitive = std::move(ci);
  index.descending_columns = std::move(descending);
  return index;
}

dbf::IndexDescription Expression(std::string text) {
  dbf::IndexDescription index = Index(std::move(text), true);
  index.is_expression = true;
  return index;
}

// In the fourth case the primary index ID;TITLE gives DEFAULT_ORDER "1 2", and the first unique
// index, ISBN, gives PRIMARY_KEY "4". Every unique index adds a UNIQUE_KEY in list order, with
// "title" matching TITLE as 2. The flag cases show kKeyCaseInsensitive as 16384 and kKeyDescending
// as 32768. TITLE with both flags gives 2 + 49152 = 49154, and AUTHOR case-insensitive gives
// 16387. Whole-index flags apply only to a one-field key.
INSTANTIATE_TEST_SUITE_P(
    BuildDatasetAttributes, DatasetKeys,
    ::testing::Values(
        KeysCase{"NoIndexes", {}, 1033, R"(<PARAMS LCID="1033"/>)", {}},
        KeysCase{"NothingKnown", {Index("TITLE", false)}, std::nullopt, "<PARAMS/>", {}},
        KeysCase{"OneUniqueIndex",
                 {Index("AUTHOR", false), Index("ID", true)},
                 1252,
                 R"(<PARAMS DEFAULT_ORDER="1" PRIMARY_KEY="1" UNIQUE_KEY="1" LCID="1252"/>)",
                 {1}},
        KeysCase{"PrimaryGivesTheOrderFirstUniqueTheKey",
                 {Index("ISBN", true), Index("ID;TITLE", true, true), Index("title", true)},
                 1033,
                 R"(<PARAMS DEFAULT_ORDER="1 2" PRIMARY_KEY="4" UNIQUE_KEY="4" UNIQUE_KEY="1 2" )"
                 R"(UNIQUE_KEY="2" LCID="1033"/>)",
                 {1, 2}},
        KeysCase{"WholeIndexFlagsMarkAOneFieldKey",
                 {CaseInsensitiveDescending("TITLE")},
                 std::nullopt,
                 R"(<PARAMS DEFAULT_ORDER="49154" PRIMARY_KEY="49154" UNIQUE_KEY="49154"/>)",
                 {2 | packet::kKeyCaseInsensitive | packet::kKeyDescending}},
        KeysCase{"WholeIndexFlagsLeaveAWiderKey",
                 {CaseInsensitiveDescending("TITLE;ID")},
                 std::nullopt,
                 R"(<PARAMS DEFAULT_ORDER="2 1" PRIMARY_KEY="2 1" UNIQUE_KEY="2 1"/>)",
                 {2, 1}},
        KeysCase{
            "FieldFlags",
            {WithColumnFlags("AUTHOR;TITLE", {true, false}, {false, true})},
            std::nullopt,
            R"(<PARAMS DEFAULT_ORDER="16387 32770" PRIMARY_KEY="16387 32770" UNIQUE_KEY="16387 32770"/>)",
            {3 | packet::kKeyCaseInsensitive, 2 | packet::kKeyDescending}},
        KeysCase{"ExpressionAndMissingFieldsEnterNothing",
                 {Expression("UPPER(TITLE)+AUTHOR"), Index("GONE", true, true),
                  Index("TITLE;GONE", true), Index("AUTHOR", true)},
                 std::nullopt,
                 R"(<PARAMS DEFAULT_ORDER="3" PRIMARY_KEY="3" UNIQUE_KEY="3"/>)",
                 {3}}),
    [](const ::testing::TestParamInfo<KeysCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shelvex::exporting
