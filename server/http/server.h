#pragma once

#include <memory>
#include <string>

#include "server/http/listener_settings.h"
#include "server/http/router.h"

namespace shelvex::host::http {

class RequestLog;

// The HTTP server: any number of listeners, each with its own routes and settings, served by a
// few I/O threads that never block, and worker threads for the handlers. Connections cost no
// thread, so slow clients hold nothing but their own connection.
class Server final {
 public:
  // `log` gets one line per answered or dropped request; it must outlive the server.
  explicit Server(RequestLog& log);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds `address`:`port` (port 0: a free one) and gives the port. Requests are answered once Run
  // is called. `router` must outlive the server. Throws Error "ADDRESS:PORT: cannot listen there:
  // <cause>".
  int Listen(const std::string& address, int port, const Router& router,
             const ListenerSettings& settings);
  // Serves on the calling thread and the I/O threads until Stop; then lets running handlers
  // finish. Returns at once when Stop came first.
  void Run();
  // Ends Run: connections are closed, waiting answers dropped. Any thread, any number of times.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace shelvex::host::http
