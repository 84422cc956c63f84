/*
 * Formats and parses the "item;card;date" lines of the reservation file.
 */
#include "server/patrons/reservation_line.h"

#include <cstdio>

namespace shelvex::host::patrons {

std::string ManagerDate(std::time_t day) {
  std::tm local{};
  localtime_r(&day, &local);
  char text[32];
  // Month and day are unpadded and the year has four digits: 14 March 2024 gives "3/14/2024".
  std::snprintf(text, sizeof text, "%d/%d/%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return text;
}

bool FitsReservationLine(std::string_view text) {
  // Empty texts are refused too, since they would leave a field empty.
  return !text.empty() && text.find_first_of(";\r\n") == std::string_view::npos;
}

std::string FormatReservationLine(std::string_view item, std::string_view card, std::time_t day) {
  return std::string(item) + ";" + std::string(card) + ";" + ManagerDate(day);
}

std::optional<ReservationParts> SplitReservationLine(std::string_view line) {
  const std::size_t first = line.find(';');
  if (first == std::string_view::npos || first == 0) return std::nullopt;
  // With no second ';' the card runs to the end of the line, so "17;3" and "17;3;3/14/2024" both
  // give item "17" and card "3". A leading ';' or an empty card, as in "17;;x", is rejected.
  const std::size_t second = line.find(';', first + 1);
  const std::string_view card = line.substr(first + 1, second - first - 1);
  if (card.empty()) return std::nullopt;
  return ReservationParts{std::string(line.substr(0, first)), std::string(card)};
}

}  // namespace shelvex::host::patrons
