#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "server/catalogue/value.h"

namespace shelvex::host::catalogue::internal {

class Statement;

// The files of one account's catalogue folder:
//   catalogue.db   the data: every role table, the library's keyword index, the categories;
//                  written once, then only ever replaced whole by a rename
//   display.db     the display settings and field lists, replaced whole the same way
//   .lock          serialises the writers (flock)
// A file being built is "<name>.new-XXXXXX" beside the one it will replace.
inline constexpr std::string_view kCatalogueFile = "catalogue.db";
inline constexpr std::string_view kDisplayFile = "display.db";
inline constexpr std::string_view kLockFile = ".lock";
inline constexpr std::string_view kBuildingMark = ".new-";

// Bumped when the layout of catalogue.db changes, so that a reader refuses a file it cannot read.
inline constexpr int kFormatVersion = 1;

// The keyword index's tokenizer: the build and the query's tokens must agree.
inline constexpr std::string_view kTokenizerName = "unicode61";
inline constexpr const char* kTokenizerArguments[] = {"remove_diacritics", "2"};

// catalogue.db:
//   meta(key, value)                                format, key_column, category_column, ...
//   packet_columns(tbl, position, name, field_name, field_type, subtype, kind, width, decimals,
//                  searchable)
//   packet_attributes(tbl, position, name, value)   the PARAMS of each packet
//   categories(id, name, items)
//   library(rowid, item_key, category, c0, c1, ...) rowid: the packet's row order from 1
//   library_words                                   FTS5 over the searchable library columns,
//                                                   contentless, rowid = library's
//   loan, reserve, borrowers, fines (c0, c1, ...)   the other role tables, when uploaded
inline constexpr std::string_view kLibraryTable = "library";
inline constexpr std::string_view kWordsTable = "library_words";

// The SQL name of the column at `position`: "c0", "c1", ...
std::string ColumnSqlName(std::size_t position);

// Whether a column of this kind goes into the keyword index.
bool IsSearchable(ValueKind kind);

// Stores values compactly: integers, booleans, dates (yyyymmdd), times (milliseconds) and
// date-times (yyyymmdd × 86,400,000 + milliseconds) as integers, floats as reals (those SQLite
// cannot hold, infinities and NaN, as their text), text and decimals as text, bytes as a blob.
// Text is bound without a copy: `value` must outlive the statement's next step.
void BindValue(Statement& statement, int index, const Value& value);
Value LoadValue(const Statement& statement, int column, ValueKind kind);

}  // namespace shelvex::host::catalogue::internal
