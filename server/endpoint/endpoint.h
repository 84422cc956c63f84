#pragma once

#include <string>
#include <vector>

#include "server/endpoint/handlers.h"
#include "server/http/router.h"

namespace shelvex::host {

// The upload and command endpoint the client programs talk to, under "/dar2ar.dll". Unknown paths
// and wrong methods get a text that says what is served here.
class Endpoint final {
 public:
  // All must outlive the endpoint.
  Endpoint(const EndpointSettings& settings, const AccountStore& store, KeptRequests& kept,
           EndpointHooks hooks = {});
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  const http::Router& router() const { return router_; }

  // The query parameters that carry passwords (cmd=pwd); the request log hides their values.
  static std::vector<std::string> SecretParameters() { return {"p0", "p1"}; }

 private:
  HandlerContext context_;
  http::Router router_;
};

}  // namespace shelvex::host
