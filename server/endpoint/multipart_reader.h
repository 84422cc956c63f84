#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace shelvex::host {

// Reads a multipart/form-data body (RFC 7578) piece by piece as it arrives, and hands the data of
// one named part to a sink without holding it: memory stays bounded whatever the body's size. Other
// parts, the preamble and the epilogue are skipped; a second part of the same name is ignored.
class MultipartReader final {
 public:
  using Sink = std::function<void(std::string_view bytes)>;

  // `boundary` as the Content-Type header gives it (BoundaryOf); `part_name` the form field whose
  // data goes to `sink`.
  MultipartReader(std::string boundary, std::string part_name, Sink sink);

  // The next piece of the body, any size. After an error the rest is ignored.
  void Feed(std::string_view bytes);

  // True once the closing delimiter has been read; a body cut short never is.
  bool complete() const { return state_ == State::kEpilogue; }
  // What made the body unreadable, when something did.
  const std::optional<std::string>& error() const { return error_; }
  bool found_part() const { return found_; }
  // The part's file name and media type as sent (a Windows path stays as it is).
  const std::string& filename() const { return filename_; }
  const std::string& content_type() const { return content_type_; }

 private:
  enum class State { kPreamble, kAfterDelimiter, kHeaders, kData, kEpilogue, kFailed };

  void Fail(std::string cause);
  // Each step consumes what it can from pending_; false when it needs more bytes.
  bool ReadPreamble();
  bool ReadAfterDelimiter();
  bool ReadHeaders();
  bool ReadData();
  void TakeHeader(std::string_view line);

  std::string delimiter_;  // CR LF "--" boundary; the first one may come without the CR LF
  std::string part_name_;
  Sink sink_;
  State state_ = State::kPreamble;
  std::string pending_;  // bytes read but not yet consumed: never much more than one piece
  std::size_t header_bytes_ = 0;
  bool in_wanted_part_ = false;
  bool found_ = false;
  std::string filename_;
  std::string content_type_;
  std::optional<std::string> error_;
};

// The boundary of a "multipart/form-data; boundary=..." Content-Type (quoted or not), or nullopt
// for any other type or a missing or empty boundary.
std::optional<std::string> BoundaryOf(std::string_view content_type);

}  // namespace shelvex::host
