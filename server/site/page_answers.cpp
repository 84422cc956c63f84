/*
 * Wraps rendered pages into HTTP responses. Every answer goes through Html, which adds the caching
 * headers and the security headers of the stored policy. Message renders a MessagePage through it,
 * Redirect and NotFound build on those, and MakePrivate tightens the Cache-Control that Html set.
 */
#include "server/site/page_answers.h"

#include <algorithm>

#include "server/site/page_views.h"
#include "server/site/site_responses.h"

namespace shelvex::host::site {

http::Response PageAnswers::Html(int status, std::string html, std::string note) const {
  http::Response response;
  response.status = status;
  response.content_type = "text/html; charset=utf-8";
  response.body = std::move(html);
  response.note = std::move(note);
  // no-cache lets a cache store the page but reuse it only after checking with the server.
  response.headers.emplace_back("Cache-Control", "no-cache");
  // A page shows who is signed in: a cache must not give one patron's page to another.
  response.headers.emplace_back("Vary", "Cookie");
  AddSecurityHeaders(response, policy_);
  return response;
}

http::Response PageAnswers::Message(int status, const PageFrame& frame, std::string heading,
                                    std::vector<std::string> paragraphs, std::string note) const {
  MessagePage page{frame, std::move(heading), std::move(paragraphs)};
  return Html(status, RenderMessagePage(page), std::move(note));
}

http::Response PageAnswers::Redirect(const std::string& location, std::string note) const {
  // Going through Html gives a redirect the same caching and security headers; the empty body is
  // then typed text/plain.
  http::Response response = Html(303, {}, std::move(note));
  response.content_type = "text/plain";
  response.headers.emplace_back("Location", location);
  return response;
}

http::Response PageAnswers::NotFound(const PageFrame& frame) const {
  return Message(404, frame, "Page not found", {"There is no page at this address."}, "not found");
}

void MakePrivate(http::Response& response) {
  for (auto& [name, value] : response.headers) {
    // Only the Cache-Control that Html added is rewritten; a response without one gets none.
    if (name == "Cache-Control") value = "no-store";
  }
}

}  // namespace shelvex::host::site
