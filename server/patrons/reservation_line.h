#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace shelvex::host::patrons {

// A reservation as the library's cataloguing program takes it from new_res.txt: the item's key,
// the borrower's card number and the day it was made, separated by ";", the day as the manager
// writes dates ("17;3;3/14/2024"). The texts are bytes in the library's code page.
std::string FormatReservationLine(std::string_view item, std::string_view card, std::time_t day);

// Whether a key or card number can stand in a line: it must hold no ";" and no line break.
bool FitsReservationLine(std::string_view text);

struct ReservationParts {
  std::string item;
  std::string card;
};
// The item and card of a line; nullopt for a line of another form (one added by hand).
std::optional<ReservationParts> SplitReservationLine(std::string_view line);

// The local date of `day` as the manager writes dates: "3/14/2024".
std::string ManagerDate(std::time_t day);

}  // namespace shelvex::host::patrons
