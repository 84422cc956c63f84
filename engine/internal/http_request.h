#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/internal/request_deadlines.h"
#include "platform/error.h"

namespace shelvex::engine::internal {

class MultipartBody;

// A request that did not give a usable reply: no connection, a name that does not resolve, a
// deadline passed, a broken or aborted transfer, a reply too large to take, or a status outside
// 2xx. The message is the cause as a librarian can act on it: "connection refused by 127.0.0.1
// port 731", "no answer within 60 s", "HTTP 503: ...", "stopped on request".
class TransferError : public Error {
 public:
  using Error::Error;
};

// Where a proxied request goes. An empty host sends the request directly.
struct ProxySettings {
  std::string host;
  std::optional<long> port;  // none: libcurl's own default (1080)
  std::string user_name;
  std::string password;
};

// The largest reply body a request takes; anything the hosting server sends is far smaller.
inline constexpr std::size_t kMaxReplyBytes = 64u << 20;

// One HTTP request over libcurl, owning its easy handle: made for one request and dropped after
// it, so that nothing (connection, cookie, credentials) survives to the next one.
//
// A request goes directly unless UseProxy is called, whatever http_proxy or no_proxy say in the
// environment. It keeps to its deadlines, and it is aborted within about a second once `stop` is
// set (none starts after it).
//
// Not thread-safe; one object per request. `stop` may be set from any thread.
class HttpRequest final {
 public:
  // `url` is sent as it is: the caller encodes the values in its query. `stop` (may be null) must
  // outlive the request. Throws Error when libcurl cannot make a handle.
  HttpRequest(std::string url, const Deadlines& deadlines, const std::atomic<bool>* stop);
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Sends the request through `proxy`. The credentials are handed over when the proxy asks for
  // them, with the best method it offers.
  void UseProxy(const ProxySettings& proxy);
  // Makes the request a POST of `body`, which must outlive Perform.
  void SetBody(MultipartBody& body);
  // While the body goes out, `progress` hears of the bytes sent and the body's length, on the
  // thread of Perform. It must not throw; a failure it throws anyway ends the request.
  void SetUploadProgress(std::function<void(std::uint64_t sent, std::uint64_t total)> progress);

  // Sends the request and gives the reply body's bytes. Throws TransferError.
  std::string Perform();

 private:
  struct Handles;
  // The cause of a failed transfer, from libcurl's result and what the progress watch saw.
  std::string FailureCause(int result) const;
  // The body's Content-Type, and "Expect: 100-continue" or none.
  void SetBodyHeaders(bool expect_continue);

  std::string url_;
  Deadlines deadlines_;
  const std::atomic<bool>* stop_;
  std::string proxy_host_;
  long proxy_port_ = 1080;
  bool proxy_has_credentials_ = false;
  std::unique_ptr<Handles> handles_;
  MultipartBody* body_ = nullptr;
};

}  // namespace shelvex::engine::internal
