/*
 * Turns catalogue columns and item values into labelled fields for pages. FieldLabel rewrites
 * all-capitals column names as readable labels. ItemFields takes the values at the given column
 * positions and adds external links for the link column. ItemName picks the text that names an
 * item.
 */
#include "server/site/item_fields.h"

#include <algorithm>
#include <array>

#include "server/site/url.h"

namespace shelvex::host::site {

namespace {

constexpr std::array<std::string_view, 9> kAbbreviations = {"ISBN", "ISSN", "ID",  "URL", "DDC",
                                                            "LCCN", "UPC",  "EAN", "DOI"};

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

std::string FieldLabel(std::string_view column_name) {
  // A name counts as all capitals when it has at least one upper-case letter and no lower-case
  // one, so "DATE_IN" and "ISBN_13" qualify while "Title" or "2024" stay as written.
  const bool all_capitals = std::none_of(column_name.begin(), column_name.end(), IsLower) &&
                            std::any_of(column_name.begin(), column_name.end(), IsUpper);
  if (!all_capitals) return std::string(column_name);
  std::string label;
  std::size_t start = 0;
  // Each underscore ends a word, and the `<=` lets the part after the last underscore, or the
  // whole name, be handled too.
  while (start <= column_name.size()) {
    std::size_t end = column_name.find('_', start);
    if (end == std::string_view::npos) end = column_name.size();
    const std::string_view word = column_name.substr(start, end - start);
    if (!label.empty()) label += ' ';
    const bool keep =
        std::find(kAbbreviations.begin(), kAbbreviations.end(), word) != kAbbreviations.end();
    for (std::size_t i = 0; i < word.size(); ++i) {
      const char c = word[i];
      // Only the first letter of the whole label keeps its capital, besides listed abbreviations
      // kept whole: "DATE_IN" becomes "Date in", "ISBN_NO" becomes "ISBN no".
      label +=
          (keep || (i == 0 && label.size() == 0) || !IsUpper(c)) ? c : static_cast<char>(c + 32);
    }
    start = end + 1;
  }
  return label;
}

std::vector<Field> ItemFields(const catalogue::Item& item,
                              const std::vector<std::size_t>& positions,
                              const catalogue::ResolvedDisplay& display,
                              const std::vector<catalogue::ColumnInfo>& columns, bool skip_empty) {
  std::vector<Field> fields;
  for (std::size_t position : positions) {
    // Positions out of range for the columns or for this item's values are skipped, so a short row
    // gives fewer fields rather than failing.
    if (position >= columns.size() || position >= item.values.size()) continue;
    Field field;
    field.label = FieldLabel(columns[position].name);
    field.text = catalogue::DisplayText(item.values[position]);
    if (skip_empty && field.text.empty()) continue;
    // Only the display's link column gets a link, and only when ExternalLink accepts its text;
    // otherwise the field stays plain text.
    if (display.link_column == position) {
      if (std::optional<std::string> link = ExternalLink(field.text)) field.link = *link;
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

std::string ItemName(const catalogue::Item& item, const catalogue::ResolvedDisplay& display) {
  for (std::size_t position : display.grid_columns) {
    if (position >= item.values.size()) continue;
    std::string text = catalogue::DisplayText(item.values[position]);
    if (!text.empty()) return text;
  }
  // The key is the fallback when every grid column is empty or missing in this row.
  return "Item " + item.key;
}

}  // namespace shelvex::host::site
