#pragma once

#include <mstch/mstch.hpp>
#include <optional>
#include <string>
#include <vector>

#include "server/site/page_model.h"

namespace shelvex::host::site {

// Parts of the page models as the templates' data. Every key a template section looks up is
// answered by each node, even when empty: a missing key would be looked up in the enclosing data
// instead.

// The frame of every page (layout.mustache): the library's name, header and footer, the patron's
// bar and the notice of their last action.
mstch::map FrameData(const PageFrame& frame);

// templates/availability.mustache; false when there is nothing to show.
mstch::node AvailabilityData(const Availability& availability);

// templates/reserve.mustache; false when the library takes no reservations.
mstch::node ReserveData(const std::optional<ReserveAction>& reserve);

mstch::array Texts(const std::vector<std::string>& texts);

}  // namespace shelvex::host::site
