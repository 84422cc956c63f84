#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "server/catalogue/value.h"

namespace shelvex::host::catalogue::internal {

class Statement;

// The files of one account's catalogue folder:
//   current -> gen-XXXXXX     the catalogue in use: a symbolic link, replaced in one step
//   gen-XXXXXX/catalogue.db   its data: every role table, the categories
//   gen-XXXXXX/words.db       its keyword index, built beside the data on a second core
//   display.db                the display settings and field lists, replaced whole by a rename
//   .lock                     serialises the writers (flock)
// A catalogue is never written once it is in use. A file being built is "<name>.new-XXXXXX"
// beside the one it will replace; a generation being built is a gen-XXXXXX folder that "current"
// does not name.
inline constexpr std::string_view kCurrentLink = "current";
inline constexpr std::string_view kGenerationPrefix = "gen-";
inline constexpr std::string_view kCatalogueFile = "catalogue.db";
inline constexpr std::string_view kWordsFile = "words.db";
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
//                  searchable: held by the keyword index)
//   packet_attributes(tbl, position, name, value)   the PARAMS of each packet
//   categories(id, name, items)
//   library(rowid, item_key, category, c0, c1, ...) rowid: the packet's row order from 1
//   loan, reserve, borrowers, fines                 the other role tables, when uploaded
//       (item_key, card, c0, c1, ...)               item_key and card: the text of the columns
//                                                   that name the row's item and borrower (see
//                                                   patron_roles.h), indexed; null where none does
// words.db:
//   library_words(c<i>..., category)                FTS5 over the keyword fields, contentless,
//                                                   rowid = library's; category holds the word
//                                                   "k<id>" of the row's category
inline constexpr std::string_view kLibraryTable = "library";
inline constexpr std::string_view kLoanTable = "loan";
inline constexpr std::string_view kReserveTable = "reserve";
inline constexpr std::string_view kBorrowersTable = "borrowers";
inline constexpr std::string_view kFinesTable = "fines";
inline constexpr std::string_view kItemKeyColumn = "item_key";
inline constexpr std::string_view kCardColumn = "card";
// meta: the positions (-1: none) of the columns the patron pages read without an index.
inline constexpr std::string_view kLoanDueMeta = "loan_due_column";
inline constexpr std::string_view kFinesAmountMeta = "fines_amount_column";
inline constexpr std::string_view kFinesCardMeta = "fines_card_column";
inline constexpr std::string_view kCheckMeta = "check_column";
inline constexpr std::string_view kWordsTable = "library_words";
inline constexpr std::string_view kCategoryWordsColumn = "category";
// The schema name words.db is attached under.
inline constexpr std::string_view kWordsSchema = "words";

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
