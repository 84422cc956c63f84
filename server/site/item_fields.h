#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue/catalogue_store.h"
#include "server/site/page_model.h"

namespace shelvex::host::site {

// A column's name as a label for patrons: an all-capitals field name is written with a capital
// first letter ("PUBLISHER" as "Publisher", "DATE_IN" as "Date in"), except a few abbreviations
// patrons know (ISBN, ISSN, ID, URL, ...); any other name stays as the library wrote it.
std::string FieldLabel(std::string_view column_name);

// The fields at `positions` of `item`, labelled by their columns. The value of the link column
// gets its link when it is an http: or https: address. With `skip_empty`, fields without text
// are left out.
std::vector<Field> ItemFields(const catalogue::Item& item,
                              const std::vector<std::size_t>& positions,
                              const catalogue::ResolvedDisplay& display,
                              const std::vector<catalogue::ColumnInfo>& columns, bool skip_empty);

// What to call an item: the text of the first grid column that has one, else "Item KEY".
std::string ItemName(const catalogue::Item& item, const catalogue::ResolvedDisplay& display);

}  // namespace shelvex::host::site
