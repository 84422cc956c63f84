/*
 * Turns the entries of the uploaded field-list files into column positions in the library packet.
 * ColumnResolver matches an entry first to a column name and otherwise to a line of library.lab,
 * taking that line's number as the position of the column it labels. KeywordIndexColumns and
 * ResolveDisplay both build on it: the first picks the columns the keyword index covers, and the
 * second fills a ResolvedDisplay.
 */
#include "server/catalogue/internal/display_resolution.h"

#include <algorithm>
#include <string>

#include "server/catalogue/internal/fold_case.h"

namespace shelvex::host::catalogue::internal {

namespace {

class ColumnResolver {
 public:
  // Names and labels are trimmed and case-folded once here, so each lookup folds only the entry.
  ColumnResolver(const std::vector<ColumnInfo>& columns, const std::vector<std::string>& labels) {
    for (const ColumnInfo& column : columns) names_.push_back(FoldCase(TrimBlanks(column.name)));
    for (const std::string& label : labels) labels_.push_back(FoldCase(TrimBlanks(label)));
  }

  // A column name wins over a label. With columns "TI", "AU" and labels "Title", "Author", the
  // entry "author" resolves to 1 through the label line, while "au" resolves by name. An empty
  // entry, or a label whose line lies beyond the last column, resolves to nothing.
  std::optional<std::size_t> Resolve(std::string_view entry) const {
    const std::string folded = FoldCase(TrimBlanks(entry));
    if (folded.empty()) return std::nullopt;
    const auto by_name = std::find(names_.begin(), names_.end(), folded);
    if (by_name != names_.end()) return static_cast<std::size_t>(by_name - names_.begin());
    const auto by_label = std::find(labels_.begin(), labels_.end(), folded);
    const auto line = static_cast<std::size_t>(by_label - labels_.begin());
    if (by_label != labels_.end() && line < names_.size()) return line;
    return std::nullopt;
  }

  // Keeps entry order and drops unresolved entries as well as repeats of a position already taken.
  std::vector<std::size_t> ResolveAll(const std::vector<std::string>& entries) const {
    std::vector<std::size_t> positions;
    for (const std::string& entry : entries) {
      const std::optional<std::size_t> position = Resolve(entry);
      if (position && std::find(positions.begin(), positions.end(), *position) == positions.end()) {
        positions.push_back(*position);
      }
    }
    return positions;
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::string> labels_;
};

}  // namespace

std::vector<std::size_t> KeywordIndexColumns(const FieldListEntries& entries,
                                             const std::vector<ColumnInfo>& columns) {
  std::vector<std::size_t> indexed;
  for (std::size_t position : ColumnResolver(columns, entries.labels).ResolveAll(entries.keyword)) {
    if (columns[position].searchable) indexed.push_back(position);
  }
  // When no keyword entry names a searchable column, every searchable column is indexed instead.
  if (indexed.empty()) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].searchable) indexed.push_back(i);
    }
  }
  // Sorted ascending, so the order of keyflds.txt does not change which columns the index covers
  // or their order.
  std::sort(indexed.begin(), indexed.end());
  return indexed;
}

ResolvedDisplay ResolveDisplay(const DisplaySettings& settings, const FieldListEntries& entries,
                               const std::vector<ColumnInfo>& columns,
                               std::optional<std::size_t> category_column) {
  const ColumnResolver resolver(columns, entries.labels);
  ResolvedDisplay display;
  display.settings = settings;
  display.grid_columns = resolver.ResolveAll(entries.columns);
  display.detail_fields = resolver.ResolveAll(entries.details);
  display.details_page = resolver.ResolveAll(entries.details_page);
  // Unlike KeywordIndexColumns, there is no fallback here, so keyword_fields can be empty; it also
  // keeps entry order.
  for (std::size_t position : resolver.ResolveAll(entries.keyword)) {
    if (columns[position].searchable) display.keyword_fields.push_back(position);
  }
  // A link_field that names no column resolves to nullopt.
  if (!settings.link_field.empty()) display.link_column = resolver.Resolve(settings.link_field);
  display.category_column = category_column;
  return display;
}

}  // namespace shelvex::host::catalogue::internal
