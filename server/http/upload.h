#pragma once

#include <memory>
#include <string_view>
#include <variant>

#include "server/http/request.h"
#include "server/http/response.h"

namespace shelvex::host::http {

// The receiver of one request body that is too large to hold in memory. An upload route makes one
// from the request's head; the listener hands it the body piece by piece as it arrives and asks
// for the answer once it is complete. Dropped without Finish when the client goes away or is too
// slow, so it must clean up after itself in its destructor.
class Upload {
 public:
  virtual ~Upload() = default;

  // The next piece of the body, on the connection's I/O thread: must not block for longer than a
  // file write. Failures are kept and reported by Finish.
  virtual void Write(std::string_view bytes) = 0;
  // The answer, on a worker thread, once the whole body has arrived.
  virtual Response Finish(const Request& request) = 0;
};

// What an upload route decides from a request's head: a receiver for the body, or an answer at
// once (the body is then read and thrown away, so that the client sees the answer).
using UploadStart = std::variant<Response, std::unique_ptr<Upload>>;

}  // namespace shelvex::host::http
