#pragma once

#include <exception>

#include "server/accounts/account_store.h"
#include "server/endpoint/endpoint_hooks.h"
#include "server/endpoint/endpoint_settings.h"
#include "server/endpoint/kept_requests.h"
#include "server/http/request.h"
#include "server/http/response.h"
#include "server/http/upload.h"

namespace shelvex::host {

// Everything a handler needs; shared by all worker threads (the store is locked per change).
struct HandlerContext {
  const EndpointSettings& settings;
  const AccountStore& store;
  KeptRequests& kept;
  EndpointHooks hooks;
};

// The answer when handling a request failed unexpectedly (a full disk, a damaged account file):
// status 500 and "ERROR: " with the cause, which the library's programs show to the librarian.
http::Response FailureResponse(const std::exception& failure);

// The answer for --status-code: every request gets that status and changes nothing.
http::Response StatusCodeResponse(int status);

// POST /dar2ar.dll/?user=U[&opt=Y], the archive in the multipart part "myfile". Decides from the
// head whether the body is taken: a body for an unknown account or from a sender the account does
// not take uploads from is never stored.
http::UploadStart StartUpload(HandlerContext& context, const http::Request& head);

// GET /dar2ar.dll/cmd?user=U&cmd=start|stop|status|pwd|reservations.
http::Response HandleCommand(HandlerContext& context, const http::Request& request);

}  // namespace shelvex::host
