#include "dbf/index_description.h"

namespace shelvex::dbf {

// Folds the flags into the kIndex bits; maintained is inverted, so a default description gives 0
// and a unique descending one gives 2|4 = 6.
std::uint32_t IndexDescription::Options() const {
  std::uint32_t options = 0;
  if (primary) options |= kIndexPrimary;
  if (unique) options |= kIndexUnique;
  if (descending) options |= kIndexDescending;
  if (case_insensitive_all) options |= kIndexCaseInsensitive;
  if (is_expression) options |= kIndexExpression;
  if (!maintained) options |= kIndexNotMaintained;
  return options;
}

}  // namespace shelvex::dbf
