/*
 * Drives one client connection through Beast. ReadHead reads a request head, OnHead picks the
 * route and its body limit, and the body is read in growing pieces. Those pieces go into memory,
 * into an Upload, or are discarded when an upload was answered at its start. Upload starts and
 * handlers run on worker pools, and their results are posted back to the connection's executor,
 * where the reply is sent. After Send, a kept-alive connection reads its next head; otherwise the
 * connection shuts down its sending side and drains. Every async step holds a shared_ptr to the
 * connection, which lives until the last step ends.
 */
#include "server/http/internal/connection.h"

#include <algorithm>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <exception>
#include <limits>

#include "server/http/internal/worker_pool.h"
#include "server/http/request_log.h"

namespace shelvex::host::http::internal {

namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Body pieces start small and grow while the client fills them: a slow client costs a few
// kilobytes, a fast one is read in large pieces.
constexpr std::size_t kFirstChunkBytes = 4 * 1024;
constexpr std::size_t kLargestChunkBytes = 256 * 1024;
// After the last answer the client may still be sending; reading that for a moment before closing
// keeps the kernel from resetting the connection under the answer.
constexpr auto kDrainTime = std::chrono::seconds(2);
// Draining stops at whichever comes first: this many bytes or kDrainTime. A client that keeps
// sending therefore cannot hold the socket open for long.
constexpr std::size_t kDrainBytes = 1 << 20;

// An IPv4 client on a dual-stack socket shows up as an IPv4-mapped IPv6 address, and it is given
// in its plain IPv4 form. A socket whose peer cannot be read is named "-".
std::string PeerOf(const tcp::socket& socket) {
  beast::error_code error;
  tcp::endpoint endpoint = socket.remote_endpoint(error);
  if (error) return "-";
  net::ip::address address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

std::string Seconds(std::chrono::milliseconds duration) {
  auto ms = duration.count();
  // 1000 ms prints as "1 s", and 1500 ms prints as "1500 ms".
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Whether the head could not be read as HTTP (rather than cut off or late).
bool IsMalformed(const beast::error_code& error) {
  // Beast's HTTP parse errors share one category, and bad_target only serves to fetch it. Within
  // that category, end_of_stream and partial_message mean the client stopped sending, not that it
  // sent something other than HTTP. Timeouts and socket errors belong to other categories.
  return error.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
         error != bhttp::error::end_of_stream && error != bhttp::error::partial_message;
}

// Runs a handler on a worker: whatever it throws becomes a 500 answer that tells the client
// nothing of the inside; the cause goes to the request log.
template <typename Work>
auto Guarded(Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::exception& failure) {
    return TextResponse("The server could not answer this request.\n",
                        std::string("failed: ") + failure.what(), 500);
  } catch (...) {
    return TextResponse("The server could not answer this request.\n", "failed", 500);
  }
}

}  // namespace

Connection::Connection(tcp::socket socket, const ConnectionContext& context)
    : context_(context),
      stream_(std::move(socket)),
      hold_timer_(stream_.get_executor()),
      peer_(PeerOf(stream_.socket())) {}

// Lowers the shared count of open connections as this one goes.
Connection::~Connection() { --*context_.open; }

void Connection::Start() {
  // Starts on the connection's executor, so that ReadHead runs there like every later step.
  net::dispatch(stream_.get_executor(),
                beast::bind_front_handler(&Connection::ReadHead, shared_from_this()));
}

void Connection::ReadHead() {
  // A kept-alive connection waits for its next request with as little memory as a new one.
  buffer_.shrink_to_fit();
  chunk_ = std::vector<char>();
  request_ = Request{};
  route_ = nullptr;
  upload_.reset();
  early_.reset();
  parser_.emplace();
  parser_->header_limit(context_.settings->max_head_bytes);
  // The limit depends on the route, known only once the head is read; OnHead sets it. (Not
  // boost::none: this Beast compares a Content-Length with it as if "none" were the smallest.)
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  stream_.expires_after(context_.settings->header_timeout);
  bhttp::async_read_header(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnHead(error); });
}

void Connection::OnHead(beast::error_code error) {
  if (error) {
    // A kept-alive connection that stays silent just ends; one that started a request and did
    // not finish it in time is worth a line in the log.
    bool nothing_came = buffer_.size() == 0 && !parser_->got_some();
    if (error == beast::error::timeout && !nothing_came) {
      TakePartialRequestLine();
      Drop("the request's head did not arrive within " +
           Seconds(context_.settings->header_timeout));
    } else if (IsMalformed(error)) {
      // A head that is not HTTP gets a 400 and the connection is closed, because there is no way
      // to find where the next request would begin.
      Send(TextResponse("Bad request: " + error.message() + "\n", "not HTTP", 400), true);
    } else {
      stream_.socket().close(error);
    }
    return;
  }
  FillRequest();
  route_ = context_.router->Find(request_.method, request_.path);
  std::uint64_t limit =
      route_->upload ? context_.settings->max_upload_bytes : context_.settings->max_body_bytes;
  // A declared Content-Length over the limit is refused before any body byte is read. A body
  // without a Content-Length is caught by the parser's body limit, which OnBody reports.
  if (parser_->content_length().value_or(0) > limit) {
    Send(TextResponse("The request is larger than this server takes (" + std::to_string(limit) +
                          " bytes).\n",
                      "refused: " + std::to_string(*parser_->content_length()) + " bytes", 413),
         true);
    return;
  }
  parser_->body_limit(limit);
  if (!route_->upload) {
    sink_ = Sink::kMemory;
    StartBody();
    return;
  }
  auto self = shared_from_this();
  // The upload start runs on the quick pool instead of the I/O thread, and its outcome is posted
  // back to this connection's executor.
  context_.quick->Post([self] {
    UploadStart start =
        Guarded([&self]() -> UploadStart { return self->route_->upload(self->request_); });
    net::post(self->stream_.get_executor(), [self, start = std::move(start)]() mutable {
      self->OnUploadStart(std::move(start));
    });
  });
}

void Connection::FillRequest() {
  const auto& message = parser_->get();
  request_.peer = peer_;
  request_.method = std::string(message.method_string());
  request_.target = std::string(message.target());
  std::string_view target = request_.target;
  std::size_t question = target.find('?');
  request_.path = PercentDecode(target.substr(0, question), false);
  if (question != std::string_view::npos) request_.query = ParseQuery(target.substr(question + 1));
  for (const auto& field : message) {
    request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
}

void Connection::TakePartialRequestLine() {
  // The parser has the request line once it is complete, the buffer before that.
  const auto& message = parser_->get();
  if (!message.target().empty()) {
    request_.method = std::string(message.method_string());
    request_.target = std::string(message.target());
    return;
  }
  auto data = buffer_.data();
  std::string_view received(static_cast<const char*>(data.data()), data.size());
  // Takes the first line up to CR LF, at most 512 bytes. "GET /a HTTP/1.1" gives method "GET" and
  // target "/a". A line with no space yet leaves both empty, and the log shows them as "-".
  std::string_view line = received.substr(0, std::min(received.find("\r\n"), std::size_t{512}));
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return;
  request_.method = std::string(line.substr(0, space));
  std::string_view rest = line.substr(space + 1);
  request_.target = std::string(rest.substr(0, rest.find(' ')));
}

void Connection::OnUploadStart(UploadStart start) {
  if (auto* answer = std::get_if<Response>(&start)) {
    early_ = std::move(*answer);
    // The answer is already known. Any body the client sends is read and thrown away, so that the
    // answer can follow it on the same connection.
    sink_ = Sink::kDiscard;
    // A client that waits for "100 Continue" has not sent the body: answer at once instead.
    if (ExpectsContinue()) {
      Send(std::move(*early_), true);
      return;
    }
  } else {
    upload_ = std::move(std::get<std::unique_ptr<Upload>>(start));
    sink_ = Sink::kUpload;
  }
  StartBody();
}

void Connection::StartBody() {
  body_started_ = Clock::now();
  received_ = 0;
  if (parser_->is_done()) {
    OnBodyComplete();
    return;
  }
  if (!ExpectsContinue()) {
    ReadBody();
    return;
  }
  // For an upload route, the interim 100 Continue goes out only after the upload start accepted
  // the request. An upload refused at its start therefore never invites the body.
  auto go_ahead = std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_,
                                                                       parser_->get().version());
  stream_.expires_after(context_.settings->header_timeout);
  bhttp::async_write(stream_, *go_ahead,
                     [self = shared_from_this(), go_ahead](beast::error_code error, std::size_t) {
                       if (error) return self->Drop("the connection broke: " + error.message());
                       self->ReadBody();
                     });
}

bool Connection::ExpectsContinue() const {
  std::optional<std::string> expect = request_.Header("Expect");
  return expect && EqualsIgnoringCase(*expect, "100-continue");
}

// The body may pause at most body_pause_timeout between pieces. With a minimum rate set, it must
// also keep pace: it has header_timeout plus received_/rate seconds from the start of the body. At
// 10000 bytes/s, 50000 bytes received earn 5 s on top of header_timeout.
Clock::time_point Connection::BodyDeadline() const {
  const ListenerSettings& settings = *context_.settings;
  Clock::time_point deadline = Clock::now() + settings.body_pause_timeout;
  if (settings.min_body_rate > 0) {
    auto earned = std::chrono::milliseconds(received_ * 1000 / settings.min_body_rate);
    deadline = std::min(deadline, body_started_ + settings.header_timeout + earned);
  }
  return deadline;
}

void Connection::ReadBody() {
  if (chunk_.size() < kFirstChunkBytes) chunk_.resize(kFirstChunkBytes);
  // The parser reads as much from the socket as its buffer has room for: a buffer the size of a
  // small head would take a large body a kilobyte at a time.
  buffer_.reserve(chunk_.size());
  auto& body = parser_->get().body();
  body.data = chunk_.data();
  body.size = chunk_.size();
  stream_.expires_at(BodyDeadline());
  bhttp::async_read_some(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnBody(error); });
}

void Connection::OnBody(beast::error_code error) {
  // need_buffer only means the chunk is full. The bytes are taken and reading goes on.
  if (error == bhttp::error::need_buffer) error = {};
  if (error == bhttp::error::body_limit) {
    Send(TextResponse("The request is larger than this server takes.\n", "refused: too large", 413),
         true);
    return;
  }
  if (error) {
    Drop(error == beast::error::timeout
             ? "the body came too slowly (" + std::to_string(received_) + " bytes in " +
                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() -
                                                                                   body_started_)
                                      .count()) +
                   " s)"
             : "the connection broke during the body: " + error.message());
    return;
  }
  // The parser writes into chunk_ and leaves body.size as the room still free. A 4096-byte chunk
  // with 1000 bytes left gives got = 3096.
  std::size_t got = chunk_.size() - parser_->get().body().size;
  received_ += got;
  if (got > 0 && sink_ == Sink::kMemory) request_.body.append(chunk_.data(), got);
  if (got > 0 && sink_ == Sink::kUpload) upload_->Write(std::string_view(chunk_.data(), got));
  // A chunk filled to the brim doubles: 4 KiB, 8 KiB and so on up to 256 KiB. It shrinks again
  // only when ReadHead starts the next request.
  if (got == chunk_.size() && chunk_.size() < kLargestChunkBytes) chunk_.resize(chunk_.size() * 2);
  if (parser_->is_done()) {
    OnBodyComplete();
  } else {
    ReadBody();
  }
}

void Connection::OnBodyComplete() {
  stream_.expires_never();
  if (context_.settings->hold.count() <= 0) {
    Answer();
    return;
  }
  hold_timer_.expires_after(context_.settings->hold);
  hold_timer_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (!error) self->Answer();
  });
}

void Connection::Answer() {
  // An early answer needs no worker. It is sent without closing because the discarded body has now
  // been read in full.
  if (early_) {
    Send(std::move(*early_), false);
    return;
  }
  auto self = shared_from_this();
  // Uploads finish on the heavy pool, so that unpacking does not queue the quick requests behind
  // it.
  WorkerPool& pool = upload_ ? *context_.heavy : *context_.quick;
  pool.Post([self] {
    Response response = Guarded([&self] {
      return self->upload_ ? self->upload_->Finish(self->request_)
                           : self->route_->handler(self->request_);
    });
    net::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
      // The Upload object is destroyed here, on the executor, after its Finish has returned on the
      // worker.
      self->upload_.reset();
      self->Send(std::move(response), false);
    });
  });
}

void Connection::Send(Response response, bool close) {
  bool head_only = request_.method == "HEAD";
  // The connection is kept only when no close was asked for, the settings allow it, the whole
  // request was read and the client wants to keep it. Without the is_done check, unread body bytes
  // would be taken as the next request.
  bool keep = !close && context_.settings->keep_alive && parser_ && parser_->is_done() &&
              parser_->get().keep_alive();
  auto message = std::make_shared<bhttp::response<bhttp::string_body>>();
  // When the head was never parsed there is no version to echo, so HTTP/1.1 is used.
  message->version(parser_ && parser_->is_header_done() ? parser_->get().version() : 11);
  message->result(static_cast<unsigned>(response.status));
  message->set(bhttp::field::content_type, response.content_type);
  for (const auto& [name, value] : response.headers) message->insert(name, value);
  message->keep_alive(keep);
  std::size_t size = response.body.size();
  if (!head_only) message->body() = response.body;
  message->content_length(size);

  context_.log->Write(peer_, request_.method.empty() ? "-" : request_.method,
                      request_.target.empty() ? "-" : request_.target, response.status,
                      response.content_type, response.body, response.note);

  const ListenerSettings& settings = *context_.settings;
  auto allowance = settings.header_timeout;
  // A large answer gets more time to be written. At 10000 bytes/s, a 1000000-byte body adds 100 s
  // to header_timeout.
  if (settings.min_body_rate > 0) {
    allowance += std::chrono::milliseconds(size * 1000 / settings.min_body_rate);
  }
  stream_.expires_after(allowance);
  bhttp::async_write(
      stream_, *message,
      [self = shared_from_this(), message, keep](beast::error_code error, std::size_t) {
        if (error) {
          self->stream_.socket().close(error);
        } else if (keep) {
          self->ReadHead();
        } else {
          self->CloseGracefully();
        }
      });
}

void Connection::CloseGracefully() {
  beast::error_code ignored;
  // Shutting down only the sending side tells the client the answer is complete, while the bytes
  // it is still sending can be read and dropped.
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream_.expires_after(kDrainTime);
  if (chunk_.size() < kFirstChunkBytes) chunk_.resize(kFirstChunkBytes);
  drained_ = 0;
  Drain();
}

void Connection::Drain() {
  stream_.async_read_some(net::buffer(chunk_),
                          [self = shared_from_this()](beast::error_code error, std::size_t got) {
                            self->drained_ += got;
                            // Draining ends at the first error, which includes the end of the
                            // client's data and the timer running out, or once more than
                            // kDrainBytes have come.
                            if (error || self->drained_ > kDrainBytes) {
                              self->stream_.socket().close(error);
                              return;
                            }
                            self->Drain();
                          });
}

// Closes without sending any answer. The log gets "-" for the method or target when it never
// arrived.
void Connection::Drop(const std::string& reason) {
  context_.log->WriteDropped(peer_, request_.method.empty() ? "-" : request_.method,
                             request_.target.empty() ? "-" : request_.target, reason);
  beast::error_code ignored;
  stream_.socket().close(ignored);
}

}  // namespace shelvex::host::http::internal
