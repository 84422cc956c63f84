/*
 * Routes are kept in the order they were added and looked up by exact path, trying the request's
 * own method first, then GET for HEAD, then "*". Anything left over gets the fallback route, which
 * holds only an ordinary handler.
 */
#include "server/http/router.h"

namespace shelvex::host::http {

Router::Router() {
  fallback_.handler = [](const Request&) { return TextResponse("Not found\n", "no route", 404); };
}

void Router::Add(std::string method, std::string path, Handler handler) {
  routes_.push_back(Route{std::move(method), std::move(path), std::move(handler), {}});
}

void Router::AddUpload(std::string method, std::string path, UploadHandler handler) {
  routes_.push_back(Route{std::move(method), std::move(path), {}, std::move(handler)});
}

void Router::SetFallback(Handler handler) { fallback_.handler = std::move(handler); }

const Router::Route* Router::Find(std::string_view method, std::string_view path) const {
  // The three passes set the priority. A HEAD request with only a GET route at its path finds
  // nothing in the first pass and that route in the second. For any other method the second pass
  // repeats the first. Within a pass, the earliest added route wins.
  for (std::string_view wanted :
       {method, method == "HEAD" ? std::string_view("GET") : method, std::string_view("*")}) {
    for (const Route& route : routes_) {
      if (route.path == path && route.method == wanted) return &route;
    }
  }
  return &fallback_;
}

}  // namespace shelvex::host::http
