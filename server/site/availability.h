#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/catalogue/value.h"
#include "server/site/library_pages.h"
#include "server/site/page_model.h"

namespace shelvex::host::site {

// The availability of each item of `keys`, in order: "Available" or "On loan" (with the due date)
// when the upload carried a loans table, and reserved when its reservations table or a
// reservation made on the site holds the item.
std::vector<Availability> AvailabilityOf(const LibraryContext& library,
                                         const std::vector<std::string>& keys);

// What the patron can do to reserve the item `key`; nullopt when the library takes no
// reservations.
std::optional<ReserveAction> ReserveActionFor(const LibraryContext& library,
                                              const std::string& key);

// Whether the signed-in patron holds a reservation of `key`: in the reservations table, or made
// on the site and not yet in it.
bool HasReserved(const LibraryContext& library, const std::string& key);

// A due date as pages show it, and whether it lies before today (local time); a due date that is
// no date is never overdue.
std::string DueText(const catalogue::Value& due);
bool IsOverdue(const catalogue::Value& due);

}  // namespace shelvex::host::site
