#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/request.h"
#include "server/http/response.h"
#include "server/http/upload.h"

namespace shelvex::host::http {

// Answers a request whose body (small, see ListenerSettings) has been read into memory. Runs on a
// worker thread; an exception becomes a 500 answer whose text says nothing of the cause (the cause
// goes to the request log).
using Handler = std::function<Response(const Request& request)>;
// Decides, from the head of a request (its body empty), where a large body goes. Runs on a worker
// thread.
using UploadHandler = std::function<UploadStart(const Request& head)>;

// Maps a method and a path to what answers it. Paths match exactly (after percent-decoding); the
// method "*" matches any method, after the routes for the request's own method. A HEAD request
// without a route of its own takes the GET route and gets the headers alone. What matches no route
// goes to the fallback, by default a 404 text.
class Router final {
 public:
  Router();

  void Add(std::string method, std::string path, Handler handler);
  void AddUpload(std::string method, std::string path, UploadHandler handler);
  void SetFallback(Handler handler);

  struct Route {
    std::string method;
    std::string path;
    Handler handler;       // set for ordinary routes
    UploadHandler upload;  // set for upload routes
  };
  // The route for a request; never null (the fallback when nothing else matches).
  const Route* Find(std::string_view method, std::string_view path) const;

 private:
  std::vector<Route> routes_;
  Route fallback_;
};

}  // namespace shelvex::host::http
