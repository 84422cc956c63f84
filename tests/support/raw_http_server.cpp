#include "tests/support/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace shelvex::test_support {

namespace {

int BindLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    throw std::runtime_error("bind 127.0.0.1:" + std::to_string(port) + ": " +
                             std::strerror(error));
  }
  return fd;
}

int PortOf(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // Gives the port the system chose when port 0 was bound.
  return ntohs(address.sin_port);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

namespace {

RawHttpServer::RawResponse OkResponse(const std::string& body, const std::string& content_type) {
  // Content-Length and Connection: close tell the client where the body ends and that the server
  // closes the connection afterwards, which matches Serve closing each connection after one
  // answer.
  return {"HTTP/1.1 200 OK\r\nContent-Type: " + content_type + "\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body};
}

}  // namespace

RawHttpServer::RawHttpServer(std::string reply_body, std::string content_type)
    : RawHttpServer(OkResponse(reply_body, content_type), 0, Pace{}) {}

RawHttpServer::RawHttpServer(std::string reply_body, Pace pace)
    : RawHttpServer(OkResponse(reply_body, "text/plain"), 0, pace) {}

RawHttpServer::RawHttpServer(RawResponse response, int port)
    : RawHttpServer(std::move(response), port, Pace{}) {}

RawHttpServer::RawHttpServer(RawResponse response, int port, Pace pace)
    : reply_(std::move(response.bytes)), pace_(pace) {
  listener_ = BindLoopback(port);
  if (::listen(listener_, 16) != 0) {
    ::close(listener_);
    throw std::runtime_error(std::string("listen: ") + std::strerror(errno));
  }
  port_ = PortOf(listener_);
  // The thread starts only after listener_ and port_ are set, because Serve reads listener_ at
  // once.
  thread_ = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
  // stopping_ must be set before join, or Serve would keep polling forever. The listener is closed
  // only after the thread has ended, so Serve never polls a closed descriptor.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::vector<std::string> RawHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string RawHttpServer::FirstRequest() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? std::string() : requests_.front();
}

void RawHttpServer::Serve() {
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    // The 50 ms timeout bounds how long stopping_ goes unchecked while no client connects.
    if (::poll(&ready, 1, 50) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Counted before answering, so Arrivals includes a connection whose request is still being
    // read or will never be answered.
    ++arrivals_;
    Answer(connection);
    ::close(connection);
  }
}

void RawHttpServer::Answer(int connection) {
  std::string request;
  std::size_t wanted = std::string::npos;  // the whole request's length once the headers are in
  bool stall = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Reading ends when the whole request is in, the peer closes, 30 s pass or the server stops.
  while (!stopping_ && std::chrono::steady_clock::now() < deadline &&
         (wanted == std::string::npos || request.size() < wanted)) {
    pollfd ready{connection, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    char buffer[65536];
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    request.append(buffer, static_cast<std::size_t>(got));
    const std::size_t end = request.find("\r\n\r\n");
    if (wanted == std::string::npos && end != std::string::npos) {
      const std::string length = HeaderValue(request, "Content-Length");
      // For example, a head whose blank line starts at 40 with Content-Length: 5 gives wanted = 40
      // + 4 + 5 = 49. Without Content-Length only the head is awaited.
      wanted = end + 4 + (length.empty() ? 0 : std::stoull(length));
      // A stall happens only when read_body is off and the request announces a body. Bytes of that
      // body that arrived in the same recv are kept, but nothing more is read.
      stall = !pace_.read_body && wanted > end + 4;
      if (stall) break;
    }
  }
  if (stall) {
    // The sender's buffers fill up and it stalls, until the server goes.
    while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  {
    std::lock_guard lock(mutex_);
    // Recorded even when incomplete: after a stall, a peer close or the deadline, only what
    // arrived is stored.
    requests_.push_back(request);
  }
  const auto answer_at = std::chrono::steady_clock::now() + pace_.hold;
  // The hold delay is slept in 10 ms steps so a stop cuts it short.
  while (!stopping_ && std::chrono::steady_clock::now() < answer_at) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string_view rest = reply_;
  // A trickle goes out in pieces of a tenth of a second's worth, at least one byte.
  const std::size_t piece =
      pace_.reply_bytes_per_second > 0
          ? std::max<std::size_t>(1, static_cast<std::size_t>(pace_.reply_bytes_per_second) / 10)
          : rest.size();
  const auto gap = pace_.reply_bytes_per_second > 0
                       ? std::chrono::milliseconds(
                             1000 * piece / static_cast<std::size_t>(pace_.reply_bytes_per_second))
                       : std::chrono::milliseconds(0);
  while (!rest.empty() && !stopping_) {
    const ssize_t sent =
        ::send(connection, rest.data(), std::min(piece, rest.size()), MSG_NOSIGNAL);
    // A failed send, such as one to a client that has gone, ends the answer.
    if (sent <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(sent));
    // There is no sleep after the last piece, so the close follows at once.
    if (!rest.empty()) std::this_thread::sleep_for(gap);
  }
}

std::string HeaderValue(const std::string& request, const std::string& name) {
  // Only the head is searched; without a blank line find gives npos and the whole text counts as
  // head.
  const std::string head = request.substr(0, request.find("\r\n\r\n"));
  const std::string wanted = Lower(name) + ":";
  // Searching starts after the first CRLF, so the request line itself can never match.
  std::size_t start = head.find("\r\n");
  while (start != std::string::npos) {
    start += 2;
    const std::size_t end = head.find("\r\n", start);
    // The last header line has no trailing CRLF; npos as the length takes it to the end.
    const std::string line = head.substr(start, end == std::string::npos ? end : end - start);
    // The first line whose start matches the name plus a colon wins, in any letter case. For
    // example, "content-length:  12" gives "12"; only spaces are skipped, not tabs.
    if (Lower(line.substr(0, wanted.size())) == wanted) {
      const std::size_t value = line.find_first_not_of(' ', wanted.size());
      return value == std::string::npos ? std::string() : line.substr(value);
    }
    start = end;
  }
  return {};
}

std::string RequestLine(const std::string& request) {
  return request.substr(0, request.find("\r\n"));
}

std::string RequestBody(const std::string& request) {
  const std::size_t end = request.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : request.substr(end + 4);
}

int UnusedLoopbackPort() {
  const int fd = BindLoopback(0);
  const int port = PortOf(fd);
  ::close(fd);
  return port;
}

}  // namespace shelvex::test_support
