/*
 * Turns parts of the page models into mstch maps, arrays and nodes for the Mustache templates. A
 * part that may be absent becomes the node false instead of a map, so the template section naming
 * it renders nothing. A part that is present fills every key its section reads.
 */
#include "server/site/view_data.h"

namespace shelvex::host::site {

namespace {

mstch::node PatronData(const PatronBar& bar) {
  // A bar with neither a sign-in link nor a card is left out as false; a card alone, or a sign-in
  // link alone, still gives the whole map.
  if (bar.sign_in_url.empty() && bar.card.empty()) return false;
  return mstch::map{{"sign_in_url", bar.sign_in_url},   {"card", bar.card},
                    {"loans_url", bar.loans_url},       {"reservations_url", bar.reservations_url},
                    {"sign_out_url", bar.sign_out_url}, {"form_token", bar.form_token}};
}

}  // namespace

mstch::map FrameData(const PageFrame& frame) {
  return mstch::map{
      {"title", frame.title},   {"library_name", frame.library_name}, {"home_url", frame.home_url},
      {"footer", frame.footer}, {"patron", PatronData(frame.patron)}, {"flash", frame.notice}};
}

mstch::node AvailabilityData(const Availability& availability) {
  if (availability.status.empty() && !availability.reserved) return false;
  return mstch::map{{"status", availability.status},
                    {"on_loan", availability.on_loan},
                    {"reserved", availability.reserved}};
}

mstch::node ReserveData(const std::optional<ReserveAction>& reserve) {
  if (!reserve) return false;
  return mstch::map{{"sign_in_url", reserve->sign_in_url},
                    {"form_url", reserve->form_url},
                    {"form_token", reserve->form_token},
                    {"item", reserve->item},
                    {"done", reserve->done}};
}

mstch::array Texts(const std::vector<std::string>& texts) {
  // Each string is copied into the array as its own node, in order; an empty vector gives an empty
  // array.
  return mstch::array(texts.begin(), texts.end());
}

}  // namespace shelvex::host::site
