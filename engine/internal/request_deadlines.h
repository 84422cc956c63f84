#pragma once

#include <chrono>
#include <string>

namespace shelvex::engine::internal {

// How long one request to the hosting server may take, so that a server that hangs or trickles
// never holds a command, an upload or the service's run for ever. A zero figure sets no limit.
struct Deadlines {
  std::chrono::seconds connect{0};  // to make the connection
  std::chrono::seconds total{0};    // the whole request, from start to the answer's last byte
  // An upload while it sends: fewer than one byte a second for this long ends it. A large archive
  // over a slow line may take hours; only a stalled one is given up.
  std::chrono::seconds stall{0};
  // An upload after its last byte: the whole answer must be in within this time. The server may
  // take long to unpack and store a large catalogue before it answers.
  std::chrono::seconds answer{0};

  // Status, start, stop and password: 30 s to connect, 60 s in all.
  static Deadlines ForCommand();
  // The reservation download: 30 s to connect, 5 minutes in all.
  static Deadlines ForDownload();
  // An upload: 30 s to connect, 120 s of stall while sending, 30 minutes for the answer.
  static Deadlines ForUpload();
};

// The environment variables SHELVEX_CONNECT_TIMEOUT, SHELVEX_COMMAND_TIMEOUT,
// SHELVEX_DOWNLOAD_TIMEOUT, SHELVEX_LOW_SPEED_TIME and SHELVEX_ANSWER_TIMEOUT (whole seconds) may
// shorten these figures, for tests; a longer or unreadable value is ignored.

// "60 s", "5 min": a duration as a message gives it.
std::string DurationText(std::chrono::seconds duration);

}  // namespace shelvex::engine::internal
