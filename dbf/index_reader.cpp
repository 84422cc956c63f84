/*
 * Reads the tag table of an .mdx or .cdx index and turns each raw tag into an IndexDescription.
 * ReadIndexFile picks the tag reader by the lower-cased extension, and Describe classifies each
 * tag's key against the caller's column names and types. ReadProductionIndex wraps this for
 * exports, turning any Error into a warning and an empty list.
 */
#include "dbf/index_reader.h"

#include <cstddef>
#include <utility>

#include "dbf/index_key_expression.h"
#include "dbf/internal/index_file.h"
#include "dbf/internal/index_formats.h"
#include "platform/error.h"
#include "platform/folder.h"

namespace shelvex::dbf {

namespace fs = std::filesystem;

namespace {

IndexDescription Describe(const internal::RawIndexTag& tag,
                          const std::vector<std::string>& column_names,
                          std::string_view column_types) {
  IndexDescription description;
  description.name = tag.name;
  description.expression = tag.expression;
  description.filter = tag.filter;
  description.unique = tag.unique;
  description.descending = tag.descending;

  // A filtered tag holds only some rows: it says nothing about the order or uniqueness of all.
  KeyClassification key;
  // A filtered tag skips classification; a default KeyClassification already has is_expression
  // true, so the tag becomes an expression index.
  if (!tag.filtered) key = ClassifyKeyExpression(tag.expression, column_names, column_types);
  // A numeric or date key made with "+" is a sum, not a concatenation of columns.
  if (!key.is_expression && key.columns.size() > 1 && tag.key_type != 0 && tag.key_type != 'C')
    key = {};

  if (key.is_expression) {
    description.is_expression = true;
    // An expression index keeps the raw expression text as its key_fields and has no key columns.
    description.key_fields = tag.expression;
    return description;
  }
  description.key_columns = std::move(key.columns);
  description.case_insensitive = std::move(key.case_insensitive);
  // Every key column gets the tag's one descending flag.
  description.descending_columns.assign(description.key_columns.size(), tag.descending);
  // Starts true and is cleared by any key column not wrapped in UPPER, so UPPER(LAST)+FIRST ends
  // false.
  description.case_insensitive_all = true;
  for (std::size_t i = 0; i < description.key_columns.size(); ++i) {
    if (!description.case_insensitive[i]) description.case_insensitive_all = false;
    if (i > 0) description.key_fields += ';';
    // Key columns are 1-based, so column 2 names column_names[1]; LAST+FIRST gives key_fields
    // "LAST;FIRST".
    description.key_fields +=
        column_names[static_cast<std::size_t>(description.key_columns[i] - 1)];
  }
  return description;
}

}  // namespace

std::vector<IndexDescription> ReadIndexFile(const fs::path& index_file,
                                            const std::vector<std::string>& column_names,
                                            std::string_view column_types) {
  // Lower-casing lets BOOKS.MDX and books.mdx both pass the extension check.
  const std::string extension = platform::AsciiLower(index_file.extension().string());
  if (extension != ".mdx" && extension != ".cdx") {
    throw Error(index_file.filename().string() + ": is neither an .mdx nor a .cdx index file");
  }
  internal::IndexFile file(index_file);
  const std::vector<internal::RawIndexTag> tags =
      extension == ".mdx" ? internal::ReadMdxTags(file) : internal::ReadCdxTags(file);
  std::vector<IndexDescription> descriptions;
  descriptions.reserve(tags.size());
  for (const internal::RawIndexTag& tag : tags) {
    descriptions.push_back(Describe(tag, column_names, column_types));
  }
  return descriptions;
}

std::vector<IndexDescription> ReadProductionIndex(const TableFiles& table,
                                                  const std::vector<std::string>& column_names,
                                                  std::string* warning,
                                                  std::string_view column_types) {
  // Cleared first, so no warning from an earlier call survives a successful one.
  if (warning != nullptr) warning->clear();
  const std::optional<fs::path>& index_file = table.production_index();
  // No production index is no error: an empty list and no warning.
  if (!index_file) return {};
  try {
    // Only Error is caught here; any other exception passes to the caller.
    return ReadIndexFile(*index_file, column_names, column_types);
  } catch (const Error& error) {
    // The index only adds key information to an export; a damaged one is reported and left out.
    if (warning != nullptr) *warning = error.what();
    return {};
  }
}

}  // namespace shelvex::dbf
