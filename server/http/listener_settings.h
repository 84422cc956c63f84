#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace shelvex::host::http {

// How one listener treats its clients. The deadlines let a slow or silent client hold nothing but
// its own connection: no thread waits for it, and it is closed once it falls behind.
struct ListenerSettings {
  // The whole head of a request (request line and headers) must arrive within this; an idle
  // kept-alive connection is closed after it too.
  std::chrono::milliseconds header_timeout{std::chrono::seconds(10)};
  // A body must keep up this average rate (bytes per second), after a grace of header_timeout
  // from its start; 0: no rate is required.
  std::uint64_t min_body_rate = 4096;
  // The longest pause within a body, however far ahead of the rate it is.
  std::chrono::milliseconds body_pause_timeout{std::chrono::seconds(60)};
  // Largest body read into memory for an ordinary route, and largest streamed to an Upload. A
  // request that announces more is answered 413 without reading it.
  std::uint64_t max_body_bytes = 64 * 1024;
  std::uint64_t max_upload_bytes = 0;
  // Largest request head (request line and headers).
  std::uint32_t max_head_bytes = 16 * 1024;
  // Serve several requests on one connection when the client asks; otherwise one request and
  // "Connection: close".
  bool keep_alive = false;
  // Every request is held back this long before it is answered (for tests of clients' time-outs).
  std::chrono::milliseconds hold{0};
};

}  // namespace shelvex::host::http
