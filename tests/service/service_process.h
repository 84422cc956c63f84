/*
 * Binds a Unix datagram socket at a given path and hands its path to a child through the
 * NOTIFY_SOCKET variable from Environment. WaitFor reads datagrams only while it waits and stores
 * each one in messages_. Each call checks the stored messages from the first, so a line received
 * earlier is found again at once.
 */
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"

namespace shelvex::test_support {

// The receiving end of sd_notify: a Unix datagram socket that a child finds through NOTIFY_SOCKET.
class NotifySocket final {
 public:
  explicit NotifySocket(std::filesystem::path path) : path_(std::move(path)) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit in sun_path with room for its terminating null, which the strcpy below
    // relies on.
    if (fd_ < 0 || path_.string().size() >= sizeof address.sun_path) {
      throw std::runtime_error(path_.string() + ": cannot make a notify socket");
    }
    std::strcpy(address.sun_path, path_.c_str());
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error(path_.string() + ": cannot bind: " + std::strerror(errno));
    }
  }
  ~NotifySocket() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  std::string Environment() const { return "NOTIFY_SOCKET=" + path_.string(); }

  // Collects messages until one holds the line `line` ("READY=1"); false when none came within
  // `timeout`.
  bool WaitFor(std::string_view line, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t seen = 0;
    for (;;) {
      for (; seen < messages_.size(); ++seen) {
        if (HasLine(messages_[seen], line)) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{fd_, POLLIN, 0};
      // A timeout or an interrupted poll loops back, and the time left is worked out again from
      // the fixed deadline.
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got > 0) messages_.emplace_back(buffer, static_cast<std::size_t>(got));
    }
  }
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  static bool HasLine(const std::string& message, std::string_view line) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = message.find('\n', start);
      // With no newline left, end is npos and the substring runs to the message's end; for
      // "READY=1\nSTATUS=x" and the line "STATUS=x", the second piece matches.
      if (std::string_view(message).substr(start, end - start) == line) return true;
      if (end == std::string::npos) return false;
      start = end + 1;
    }
  }

  std::filesystem::path path_;
  int fd_ = -1;
  std::vector<std::string> messages_;
};

}  // namespace shelvex::test_support
