/*
 * Builds the router for "/dar2ar.dll". It has the upload and command routes, a wrong-method answer
 * for each path and a fallback for other paths. The upload and command handlers run inside
 * Guarded, so an exception becomes a 500 from FailureResponse instead of leaving the router.
 */
#include "server/endpoint/endpoint.h"

#include <exception>

namespace shelvex::host {

namespace {

// Returns work's result, or FailureResponse on a std::exception. It only compiles where an
// http::Response converts to that result type.
template <typename Work>
auto Guarded(Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::exception& failure) {
    return FailureResponse(failure);
  }
}

}  // namespace

Endpoint::Endpoint(const EndpointSettings& settings, const AccountStore& store, KeptRequests& kept,
                   EndpointHooks hooks)
    : context_{settings, store, kept, hooks} {
  // Copied into the lambdas, which then need no reference to `settings`. When --status-code is
  // set, even the fixed answers below are replaced by that status.
  int status_code = settings.status_code;
  auto answer = [status_code](http::Response response) {
    return status_code != 0 ? StatusCodeResponse(status_code) : response;
  };
  router_.AddUpload("POST", "/dar2ar.dll/", [this](const http::Request& head) {
    return Guarded([&] { return StartUpload(context_, head); });
  });
  router_.Add("*", "/dar2ar.dll/", [answer](const http::Request&) {
    return answer(http::TextResponse("ERROR: uploads are POST requests\n", "wrong method", 405));
  });
  // HandleCommand applies --status-code itself, so this route needs no `answer`.
  router_.Add("GET", "/dar2ar.dll/cmd", [this](const http::Request& request) {
    return Guarded([&] { return HandleCommand(context_, request); });
  });
  router_.Add("*", "/dar2ar.dll/cmd", [answer](const http::Request&) {
    return answer(http::TextResponse("ERROR: commands are GET requests\n", "wrong method", 405));
  });
  router_.SetFallback([answer](const http::Request&) {
    return answer(http::TextResponse("ERROR: nothing here; the server answers under /dar2ar.dll/\n",
                                     "not found", 404));
  });
}

}  // namespace shelvex::host
