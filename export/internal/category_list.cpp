/*
 * Gathers the catalogue's category texts one record at a time and turns them into a sorted list on
 * demand. Each value of the CATEGORY field is first rendered as text in the form its field type
 * gives. Distinct exact texts are kept in the order first read. Categories then orders them by a
 * case-insensitive collation key and drops entries whose keys are equal. WriteCategoryFile joins
 * the result into a CR LF-separated file.
 */
#include "export/internal/category_list.h"

#include <algorithm>
#include <charconv>
#include <numeric>

#include "dbf/dbf_table.h"
#include "platform/calendar.h"
#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/file_io.h"

namespace shelvex::exporting::internal {

namespace {

// The value as the data access layer's string view of a field gives it.
std::string CategoryText(const dbf::FieldDef& field, const dbf::FieldValue& value) {
  // A null becomes the empty text, which Add discards.
  if (value.is_null) return {};
  switch (field.data_type) {
    case dbf::ftString:
    case dbf::ftMemo:
      return std::string(value.bytes);
    // A boolean value is stored as an integer, and any nonzero value reads as "True".
    case dbf::ftBoolean:
      return value.integer != 0 ? "True" : "False";
    // The integer is a day count. It is converted to a civil date and then formatted with the
    // platform's short date format.
    case dbf::ftDate: {
      int year = 0, month = 0, day = 0;
      platform::CivilFromDays(static_cast<int>(value.integer), year, month, day);
      return platform::FormatShortDate(platform::EncodeDate(year, month, day));
    }
    // std::to_chars with no format gives the shortest text that reads back as the same double, and
    // 32 characters are enough for it.
    case dbf::ftFloat:
    case dbf::ftCurrency: {
      char text[32];
      const auto result = std::to_chars(text, text + sizeof text, value.number);
      return std::string(text, result.ptr);
    }
    case dbf::ftSmallint:
    case dbf::ftInteger:
    case dbf::ftWord:
    case dbf::ftAutoInc:
    case dbf::ftLargeint:
      return std::to_string(value.integer);
    // Any other field type yields no category.
    default:
      return {};
  }
}

}  // namespace

// The index is the offset of the found field within table.fields(), which Add later passes to
// Value.
CategoryCollector::CategoryCollector(const dbf::DbfTable& table)
    : field_(table.FindField("CATEGORY")) {
  if (field_ != nullptr) index_ = static_cast<std::size_t>(field_ - table.fields().data());
}

void CategoryCollector::Add(dbf::DbfTable& table) {
  if (field_ == nullptr) return;
  std::string value;
  try {
    value = CategoryText(*field_, table.Value(index_));
  } catch (const Error&) {
    // A value that cannot be read is simply no category.
    value.clear();
  }
  // The set refuses a text it has seen. Reading "Poetry", "poetry", "Poetry" keeps "Poetry" and
  // "poetry" in that order.
  if (!value.empty() && value != " " && seen_.insert(value).second) {
    values_.push_back(std::move(value));
  }
}

std::vector<std::string> CategoryCollector::Categories() const {
  // Sort keys once per distinct value; a stable sort keeps the first of equal entries in front for
  // unique() to keep.
  const platform::TextCollator collator(/*ignore_case=*/true);
  const platform::CodePage& ansi = platform::CodePage::Ansi();
  std::vector<std::string> keys;
  keys.reserve(values_.size());
  // Keys are built from the UTF-16 form of the ANSI text, once per distinct value.
  for (const std::string& value : values_) keys.push_back(collator.SortKey(ansi.ToUtf16(value)));
  std::vector<std::size_t> order(values_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  // With the example above, both entries share one case-insensitive key, so only the earlier
  // "Poetry" survives.
  order.erase(std::unique(order.begin(), order.end(),
                          [&](std::size_t a, std::size_t b) { return keys[a] == keys[b]; }),
              order.end());

  std::vector<std::string> categories;
  categories.reserve(order.size());
  for (const std::size_t i : order) categories.push_back(values_[i]);
  return categories;
}

void WriteCategoryFile(const std::vector<std::string>& categories,
                       const std::filesystem::path& category_file) {
  // With no categories nothing is written, so any existing category file is left untouched.
  if (categories.empty()) return;
  std::string content;
  for (const std::string& category : categories) {
    content += category;
    content += "\r\n";
  }
  platform::ReplaceFile(category_file, content);
}

}  // namespace shelvex::exporting::internal
