#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace shelvex::test_support {

// A client TCP connection to a loopback server with nothing on top, for tests that must control
// every byte and its timing: slow clients, half-sent requests, bodies too large to build in memory.
class RawConnection final {
 public:
  // Connects to 127.0.0.1:`port`, from the local address `from` when given ("127.0.0.2" stands in
  // for another computer). Throws std::runtime_error when it cannot.
  explicit RawConnection(int port, const std::string& from = {});
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Sends all of `bytes`; false when the server has closed the connection meanwhile.
  bool Send(std::string_view bytes);
  // Everything the server sends until it closes the connection, or until `timeout` passes.
  std::string ReadUntilClosed(std::chrono::milliseconds timeout);
  // True when the server closes the connection within `wait` (whatever it sent before).
  bool ClosedWithin(std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
};

// Sends `request` on a new connection and gives the whole answer (status line, headers, body).
std::string Exchange(int port, std::string_view request, const std::string& from = {});
// The body of a raw answer: what follows the blank line after the headers.
std::string AnswerBody(const std::string& answer);

}  // namespace shelvex::test_support
