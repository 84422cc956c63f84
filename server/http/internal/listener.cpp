/*
 * Binds one TCP acceptor in the constructor, turning each failure into an Error with a readable
 * cause, then runs an accept loop with one accept pending at a time. Each accepted socket gets its
 * own strand and is either closed at once, when the shared open count has reached the limit, or
 * counted and handed to a new Connection. Every pending accept or retry wait holds a
 * shared_from_this reference, so the Listener lives as long as the loop does. Failed accepts are
 * retried after 100 ms, and an aborted accept ends the loop.
 */
#include "server/http/internal/listener.h"

#include <boost/asio/strand.hpp>
#include <boost/beast/core/bind_handler.hpp>

#include "platform/error.h"

namespace shelvex::host::http::internal {

namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = boost::asio::ip::tcp;

// Three common bind and listen errors get an explanation; any other error falls back to the
// library's own message.
std::string CauseOf(const beast::error_code& error) {
  if (error == net::error::address_in_use) {
    return "the port is already in use (is another server running on it?)";
  }
  if (error == net::error::access_denied) {
    return "permission denied (ports below 1024 need root or the capability "
           "CAP_NET_BIND_SERVICE)";
  }
  if (error == boost::system::errc::address_not_available) {
    return "the address is not one of this computer's";
  }
  return error.message();
}

}  // namespace

Listener::Listener(net::io_context& io, const std::string& address, int port,
                   const ConnectionContext& context, int max_connections)
    : io_(io), acceptor_(io), retry_(io), context_(context), max_connections_(max_connections) {
  std::string shown = (address.find(':') == std::string::npos ? address : "[" + address + "]") +
                      ":" + std::to_string(port);
  auto fail = [&shown](const std::string& cause) {
    throw Error(shown + ": cannot listen there: " + cause);
  };
  beast::error_code error;
  net::ip::address ip = net::ip::make_address(address, error);
  if (error) fail("\"" + address + "\" is not an IP address (e.g. 127.0.0.1, 0.0.0.0 or ::)");
  tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  acceptor_.open(endpoint.protocol(), error);
  if (error) fail(CauseOf(error));
  // Lets a restarted server bind while connections of the last run linger in TIME_WAIT. On Linux it
  // does not let two sockets listen on one port (SO_REUSEPORT would, and is never set).
  acceptor_.set_option(net::socket_base::reuse_address(true), error);
  acceptor_.bind(endpoint, error);
  if (error) fail(CauseOf(error));
  acceptor_.listen(net::socket_base::max_listen_connections, error);
  if (error) fail(CauseOf(error));
  // Read back from the bound socket, so a requested port 0 reports the port the system chose.
  port_ = acceptor_.local_endpoint().port();
}

void Listener::Start() { Accept(); }

void Listener::Accept() {
  acceptor_.async_accept(net::make_strand(io_),
                         beast::bind_front_handler(&Listener::OnAccept, shared_from_this()));
}

void Listener::OnAccept(beast::error_code error, tcp::socket socket) {
  // Sent when the acceptor is closed or cancelled; returning without Accept ends the loop and
  // releases this handler's reference.
  if (error == net::error::operation_aborted) return;
  if (error) {
    // Out of descriptors and the like: try again in a moment rather than spin.
    retry_.expires_after(std::chrono::milliseconds(100));
    // The lambda's copy of `self` keeps the Listener alive through the wait; a cancelled timer
    // sets `stopped` and ends the loop.
    retry_.async_wait([self = shared_from_this()](beast::error_code stopped) {
      if (!stopped) self->Accept();
    });
    return;
  }
  // At the limit the socket is closed and its close error ignored. Otherwise the count goes up
  // before the Connection is built, as its constructor expects.
  if (context_.open->load() >= max_connections_) {
    socket.close(error);
  } else {
    ++*context_.open;
    std::make_shared<Connection>(std::move(socket), context_)->Start();
  }
  // Called after both branches, so a refused connection does not stop later accepts.
  Accept();
}

}  // namespace shelvex::host::http::internal
