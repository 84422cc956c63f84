#pragma once

#include <string>
#include <utility>

#include "server/http/request.h"

namespace shelvex::host::http {

// What a handler answers. The listener adds the framing: Content-Length and, where the
// connection ends, "Connection: close".
struct Response {
  int status = 200;
  std::string content_type = "text/plain";
  NameValues headers;  // further headers, e.g. Set-Cookie
  std::string body;
  std::string note;  // for the request log: what the handler did; never sent
};

inline Response TextResponse(std::string body, std::string note = {}, int status = 200) {
  Response response;
  response.status = status;
  response.body = std::move(body);
  response.note = std::move(note);
  return response;
}

}  // namespace shelvex::host::http
