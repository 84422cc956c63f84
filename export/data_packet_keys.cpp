/*
 * Turns the primary and unique indexes of an exported table into the key arrays and dataset
 * attributes of its data packet. PacketKeyArray maps one index's semicolon-separated field names
 * to 1-based column positions with case and descending flags. BuildDatasetAttributes calls it for
 * each primary or unique index and skips those it cannot express. It then orders the attributes as
 * DEFAULT_ORDER, PRIMARY_KEY, the UNIQUE_KEY entries and LCID.
 */
#include "export/data_packet_keys.h"

#include <string_view>

#include "platform/folder.h"

namespace shelvex::exporting {

namespace {

// The per-field flag lists may be shorter than the field list; a missing entry counts as false.
bool FlagAt(const std::vector<bool>& flags, std::size_t i) { return i < flags.size() && flags[i]; }

packet::PacketAttribute KeyAttribute(const char* name, const std::vector<std::uint32_t>& elements) {
  return {name, packet::kTypeUInt32Array,
          std::vector<std::int64_t>(elements.begin(), elements.end())};
}

}  // namespace

std::optional<std::vector<std::uint32_t>> PacketKeyArray(
    const dbf::IndexDescription& index, std::span<const std::string> column_names) {
  const std::uint32_t options = index.Options();
  if ((options & dbf::kIndexExpression) != 0 || index.key_fields.empty()) return std::nullopt;

  std::vector<std::string_view> fields;
  for (std::string_view rest = index.key_fields;;) {
    const std::size_t end = rest.find(';');
    fields.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }

  std::vector<std::uint32_t> elements;
  const bool one_field = fields.size() == 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::size_t position = 0;
    while (position < column_names.size() &&
           !platform::EqualsIgnoringAsciiCase(column_names[position], fields[i])) {
      ++position;
    }
    if (position == column_names.size()) return std::nullopt;
    // Positions are 1-based, so the third column gives element 3, and the flag bits are ORed onto
    // it.
    auto element = static_cast<std::uint32_t>(position + 1);
    // Index-wide flags apply only to a one-field index; with several fields only the per-field
    // flags count.
    if (FlagAt(index.case_insensitive, i) ||
        (one_field && (options & dbf::kIndexCaseInsensitive) != 0)) {
      element |= packet::kKeyCaseInsensitive;
    }
    if (FlagAt(index.descending_columns, i) ||
        (one_field && (options & dbf::kIndexDescending) != 0)) {
      element |= packet::kKeyDescending;
    }
    elements.push_back(element);
  }
  return elements;
}

DatasetAttributes BuildDatasetAttributes(std::span<const dbf::IndexDescription> indexes,
                                         std::span<const std::string> column_names,
                                         std::optional<std::int32_t> lcid) {
  std::optional<std::vector<std::uint32_t>> first_primary;
  std::vector<std::vector<std::uint32_t>> unique_keys;
  for (const dbf::IndexDescription& index : indexes) {
    const std::uint32_t options = index.Options();
    if ((options & (dbf::kIndexPrimary | dbf::kIndexUnique)) == 0) continue;
    std::optional<std::vector<std::uint32_t>> key = PacketKeyArray(index, column_names);
    if (!key) continue;
    // A primary index also goes into unique_keys, so PRIMARY_KEY can come from an earlier unique
    // index while DEFAULT_ORDER comes from the primary one.
    if ((options & dbf::kIndexPrimary) != 0 && !first_primary) first_primary = *key;
    unique_keys.push_back(std::move(*key));
  }

  DatasetAttributes dataset;
  if (first_primary) {
    dataset.default_order = *first_primary;
  } else if (!unique_keys.empty()) {
    dataset.default_order = unique_keys.front();
  }
  // When no index gives an expressible key, default_order stays empty and no DEFAULT_ORDER
  // attribute is written.
  if (!dataset.default_order.empty()) {
    dataset.attributes.push_back(KeyAttribute("DEFAULT_ORDER", dataset.default_order));
  }
  if (!unique_keys.empty())
    dataset.attributes.push_back(KeyAttribute("PRIMARY_KEY", unique_keys.front()));
  for (const auto& key : unique_keys) dataset.attributes.push_back(KeyAttribute("UNIQUE_KEY", key));
  if (lcid) dataset.attributes.push_back({"LCID", packet::kTypeInt32, std::int64_t{*lcid}});
  return dataset;
}

}  // namespace shelvex::exporting
