/*
 * Builds the time limits for one request to the server from fixed defaults, which environment
 * variables may only lower, never raise. Each For… factory fills only the fields its kind of
 * request uses and leaves the others at zero. DurationText turns a duration into the text that
 * messages show.
 */
#include "engine/internal/request_deadlines.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace shelvex::engine::internal {

namespace {

using std::chrono::minutes;
using std::chrono::seconds;

constexpr seconds kConnect{30};
constexpr seconds kCommand{60};
constexpr seconds kDownload = minutes(5);
constexpr seconds kStall{120};
constexpr seconds kAnswer = minutes(30);

// `fallback`, or the shorter positive whole number of seconds that the variable `name` gives.
seconds Shortened(const char* name, seconds fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  long long value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  // Only a positive whole number strictly below the default counts. With a 60 s default, "10"
  // gives 10 s, while "90", "60", "0", "-5", "10s" and "" all keep 60 s; `stop != end` rejects
  // trailing text such as "10s".
  if (error != std::errc() || stop != end || value <= 0 || value >= fallback.count()) {
    return fallback;
  }
  return seconds(value);
}

}  // namespace

Deadlines Deadlines::ForCommand() {
  Deadlines deadlines;
  deadlines.connect = Shortened("SHELVEX_CONNECT_TIMEOUT", kConnect);
  deadlines.total = Shortened("SHELVEX_COMMAND_TIMEOUT", kCommand);
  return deadlines;
}

Deadlines Deadlines::ForDownload() {
  Deadlines deadlines;
  deadlines.connect = Shortened("SHELVEX_CONNECT_TIMEOUT", kConnect);
  deadlines.total = Shortened("SHELVEX_DOWNLOAD_TIMEOUT", kDownload);
  return deadlines;
}

// Total stays zero here, so the upload is limited only by its stall and answer times, not by its
// overall length.
Deadlines Deadlines::ForUpload() {
  Deadlines deadlines;
  deadlines.connect = Shortened("SHELVEX_CONNECT_TIMEOUT", kConnect);
  deadlines.stall = Shortened("SHELVEX_LOW_SPEED_TIME", kStall);
  deadlines.answer = Shortened("SHELVEX_ANSWER_TIMEOUT", kAnswer);
  return deadlines;
}

std::string DurationText(seconds duration) {
  const long long count = duration.count();
  // Minutes are shown only from two minutes up and only when they are whole: 300 gives "5 min",
  // 120 gives "2 min", 90 gives "90 s", and 60 stays "60 s".
  if (count >= 120 && count % 60 == 0) return std::to_string(count / 60) + " min";
  return std::to_string(count) + " s";
}

}  // namespace shelvex::engine::internal
