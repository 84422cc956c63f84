#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <string>

#include "server/http/internal/connection.h"

namespace shelvex::host::http::internal {

// One listening socket: accepts connections and starts a Connection for each, up to
// `max_connections` open at once across the server (beyond that a new connection is closed at
// once, so that the server keeps descriptors for its own files).
class Listener final : public std::enable_shared_from_this<Listener> {
 public:
  // Binds and listens. Throws Error "ADDRESS:PORT: cannot listen there: <cause>". A port held by
  // another listening socket is refused: the port is not shared with another process.
  Listener(boost::asio::io_context& io, const std::string& address, int port,
           const ConnectionContext& context, int max_connections);
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int port() const { return port_; }
  void Start();

 private:
  void Accept();
  void OnAccept(boost::beast::error_code error, boost::asio::ip::tcp::socket socket);

  boost::asio::io_context& io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_;
  ConnectionContext context_;
  int max_connections_;
  int port_ = 0;
};

}  // namespace shelvex::host::http::internal
