/*
 * Implements a bare TCP client on POSIX sockets that tests use to talk to a loopback server byte
 * by byte. The constructor opens and connects the socket, binding it first to a chosen local IPv4
 * address when one is given. Send, ReadUntilClosed and ClosedWithin then all work on that one
 * descriptor until the destructor closes it. Exchange chains these for a one-shot request, and
 * AnswerBody cuts the headers off what comes back.
 */
#include "tests/support/raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace shelvex::test_support {

namespace {

sockaddr_in LoopbackAddress(const std::string& address, int port) {
  sockaddr_in socket_address{};
  socket_address.sin_family = AF_INET;
  socket_address.sin_port = htons(static_cast<std::uint16_t>(port));
  // inet_pton returns 1 only for valid dotted IPv4 text, so a host name or malformed text throws
  // here.
  if (::inet_pton(AF_INET, address.c_str(), &socket_address.sin_addr) != 1) {
    throw std::runtime_error(address + ": not an IPv4 address");
  }
  return socket_address;
}

}  // namespace

RawConnection::RawConnection(int port, const std::string& from) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  if (!from.empty()) {
    // Port 0 lets the system pick the local port; binding before connect fixes only the source
    // address.
    sockaddr_in local = LoopbackAddress(from, 0);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      // errno is saved before close, which may overwrite it, so the message reports the bind
      // failure.
      int error = errno;
      ::close(fd_);
      throw std::runtime_error("bind to " + from + ": " + std::strerror(error));
    }
  }
  sockaddr_in server = LoopbackAddress("127.0.0.1", port);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
    int error = errno;
    ::close(fd_);
    throw std::runtime_error("connect to port " + std::to_string(port) + ": " +
                             std::strerror(error));
  }
}

RawConnection::~RawConnection() { ::close(fd_); }

bool RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take fewer bytes than asked, so the loop resends the rest. MSG_NOSIGNAL makes a
    // send on a connection the peer has closed return an error instead of raising SIGPIPE, which
    // would end the test process.
    ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string RawConnection::ReadUntilClosed(std::chrono::milliseconds timeout) {
  std::string answer;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{fd_, POLLIN, 0};
    // left is recomputed each round, so the whole read shares one deadline. A poll timeout, a poll
    // error or a spent deadline ends the read with whatever has arrived so far.
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[65536];
    ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    // 0 is the server's orderly close; an error such as a reset also ends the read.
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  return answer;
}

bool RawConnection::ClosedWithin(std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{fd_, POLLIN, 0};
    // A spent wait still polls once with timeout 0, so a close that has already arrived is seen.
    // Data that arrives is read and discarded; only recv returning 0 or an error counts as closed.
    if (::poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) return false;
    char buffer[4096];
    ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) return true;
  }
}

std::string Exchange(int port, std::string_view request, const std::string& from) {
  RawConnection connection(port, from);
  // The send result is not checked; whatever the server answered before closing is still read.
  connection.Send(request);
  return connection.ReadUntilClosed(std::chrono::seconds(10));
}

std::string AnswerBody(const std::string& answer) {
  // With no blank line the result is empty; for example "HTTP/1.1 200 OK\r\n\r\nhi" gives "hi".
  std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

}  // namespace shelvex::test_support
