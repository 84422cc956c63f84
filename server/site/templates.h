#pragma once

#include <mstch/mstch.hpp>
#include <string>
#include <string_view>

namespace shelvex::host::site {

// Renders the page template `page` ("catalogue", "details", "message", "sign_in", "loans",
// "reservations": templates/<page>.mustache) inside templates/layout.mustache, with `data` for
// both; the parts "availability" and "reserve" are there for any template to include. Every
// {{value}} is escaped with EscapeHtml; the templates use no unescaped form. Any thread.
std::string RenderPage(std::string_view page, const mstch::map& data);

}  // namespace shelvex::host::site
