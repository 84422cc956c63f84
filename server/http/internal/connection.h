#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/http/listener_settings.h"
#include "server/http/request.h"
#include "server/http/response.h"
#include "server/http/router.h"
#include "server/http/upload.h"

namespace shelvex::host::http {
class RequestLog;
}

namespace shelvex::host::http::internal {

class WorkerPool;

// What every connection of one listener shares. All of it outlives the connections.
struct ConnectionContext {
  const Router* router = nullptr;
  const ListenerSettings* settings = nullptr;
  RequestLog* log = nullptr;
  WorkerPool* quick = nullptr;       // handlers and upload decisions: short work
  WorkerPool* heavy = nullptr;       // finishing uploads: may take seconds
  std::atomic<int>* open = nullptr;  // connections open; this one counts itself out when it goes
};

// One client connection: reads each request under the listener's deadlines, hands the work to
// the worker pools and writes the answer. Every step runs on the socket's strand; while a worker
// has the request, no operation is pending on the socket, so the worker has it to itself.
class Connection final : public std::enable_shared_from_this<Connection> {
 public:
  // `socket` is accepted and counted in `*context.open` already.
  Connection(boost::asio::ip::tcp::socket socket, const ConnectionContext& context);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Start();

 private:
  using Parser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;
  enum class Sink { kMemory, kUpload, kDiscard };

  void ReadHead();
  void OnHead(boost::beast::error_code error);
  void OnUploadStart(UploadStart start);
  void StartBody();
  void ReadBody();
  void OnBody(boost::beast::error_code error);
  void OnBodyComplete();
  void Answer();
  void Send(Response response, bool close);
  void CloseGracefully();
  void Drain();
  void Drop(const std::string& reason);
  bool ExpectsContinue() const;
  std::chrono::steady_clock::time_point BodyDeadline() const;
  void FillRequest();
  // For the log of a head that never completed: its method and target, as far as they came.
  void TakePartialRequestLine();

  ConnectionContext context_;
  boost::beast::tcp_stream stream_;
  boost::asio::steady_timer hold_timer_;
  boost::beast::flat_buffer buffer_;
  std::optional<Parser> parser_;
  std::string peer_;

  Request request_;
  const Router::Route* route_ = nullptr;
  Sink sink_ = Sink::kMemory;
  std::unique_ptr<Upload> upload_;
  std::optional<Response> early_;  // answer decided before the body, which is thrown away
  std::vector<char> chunk_;        // body buffer, made when a body comes
  std::uint64_t received_ = 0;
  std::chrono::steady_clock::time_point body_started_;
  std::size_t drained_ = 0;
};

}  // namespace shelvex::host::http::internal
