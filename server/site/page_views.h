#pragma once

#include <string>

#include "server/site/page_model.h"

namespace shelvex::host::site {

// The HTML of each page: its model as the templates' data, rendered with RenderPage.
std::string RenderCataloguePage(const CataloguePage& page, const std::string& user);
std::string RenderDetailsPage(const DetailsPage& page);
std::string RenderMessagePage(const MessagePage& page);

}  // namespace shelvex::host::site
