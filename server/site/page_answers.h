#pragma once

#include <string>
#include <vector>

#include "server/http/response.h"
#include "server/site/page_model.h"

namespace shelvex::host::site {

// How the site answers with its pages: HTML with the pages' security policy, message pages and
// redirections. Any thread.
class PageAnswers final {
 public:
  explicit PageAnswers(std::string policy) : policy_(std::move(policy)) {}

  http::Response Html(int status, std::string html, std::string note) const;
  // An error or a notice in place of a page.
  http::Response Message(int status, const PageFrame& frame, std::string heading,
                         std::vector<std::string> paragraphs, std::string note) const;
  // "303 See Other" to `location`, a path of this site: where a form's answer sends the browser.
  http::Response Redirect(const std::string& location, std::string note) const;
  // The "page not found" answer, also for the pages a library does not offer.
  http::Response NotFound(const PageFrame& frame) const;

 private:
  std::string policy_;
};

// Marks an answer as personal: no cache, shared or private, may keep it.
void MakePrivate(http::Response& response);

}  // namespace shelvex::host::site
