#pragma once

#include <optional>
#include <vector>

#include "server/catalogue/catalogue_store.h"

namespace shelvex::host::catalogue::internal {

// Resolves the field lists of `entries` against `columns` (see ResolvedDisplay): by name ignoring
// case and surrounding blanks, else by the entry's line in the field names file (`entries.labels`)
// taken as the column's position.
ResolvedDisplay ResolveDisplay(const DisplaySettings& settings, const FieldListEntries& entries,
                               const std::vector<ColumnInfo>& columns,
                               std::optional<std::size_t> category_column);

// The columns the keyword index should hold for `entries`: the searchable columns that keyflds.txt
// names, or every searchable column when it names none.
std::vector<std::size_t> KeywordIndexColumns(const FieldListEntries& entries,
                                             const std::vector<ColumnInfo>& columns);

}  // namespace shelvex::host::catalogue::internal
