/*
 * Parses a multipart/form-data body that arrives in chunks. It passes only the data of the first
 * part named part_name_ to the sink and records that part's filename and Content-Type. Feed
 * appends each chunk to pending_ and then runs the state machine until a step needs more bytes.
 * The states are preamble, then after-delimiter, then headers, then data, looping back to
 * after-delimiter until the closing "--" reaches the epilogue, or until Fail. Bytes that could
 * begin a delimiter split across chunks stay in pending_. BoundaryOf takes the boundary from the
 * request's Content-Type.
 */
#include "server/endpoint/multipart_reader.h"

#include <utility>
#include <vector>

#include "server/http/request.h"

namespace shelvex::host {

namespace {

// Limits on buffered input that is not yet data: all header lines of one part, and the padding
// after a delimiter before its line break.
constexpr std::size_t kMaxHeaderBytes = 8 * 1024;
constexpr std::size_t kMaxPaddingBytes = 256;

using http::EqualsIgnoringCase;
using http::TrimBlanks;

// The parameters after the value of a header such as Content-Disposition or Content-Type:
// `; name="myfile"; filename="C:\dir\xml.zip"`. A quoted value runs to the next double quote and
// is taken as it is: clients put Windows paths there with their backslashes unescaped.
std::vector<std::pair<std::string, std::string>> Parameters(std::string_view text) {
  // A worked example: for `; name="myfile"; filename="C:\dir\xml.zip"`, the empty piece before the
  // first ';' has no '=' and is skipped. This gives ("name", "myfile") and then ("filename",
  // "C:\dir\xml.zip").
  std::vector<std::pair<std::string, std::string>> parameters;
  while (!text.empty()) {
    std::size_t semicolon = text.find(';');
    std::size_t equals = text.find('=');
    // A piece with no '=' before its ';' is skipped whole.
    if (equals == std::string_view::npos ||
        (semicolon != std::string_view::npos && semicolon < equals)) {
      text = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
      continue;
    }
    std::string name(TrimBlanks(text.substr(0, equals)));
    text = TrimBlanks(text.substr(equals + 1));
    std::string value;
    if (!text.empty() && text.front() == '"') {
      std::size_t close = text.find('"', 1);
      // An unclosed quote takes the rest of the text as the value.
      value = std::string(text.substr(1, close == std::string_view::npos ? close : close - 1));
      text = close == std::string_view::npos ? std::string_view() : text.substr(close + 1);
      // Anything between the closing quote and the next ';' is dropped.
      semicolon = text.find(';');
    } else {
      semicolon = text.find(';');
      value = std::string(TrimBlanks(text.substr(0, semicolon)));
    }
    text = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
    parameters.emplace_back(std::move(name), std::move(value));
  }
  return parameters;
}

std::optional<std::string> Parameter(std::string_view text, std::string_view wanted) {
  for (auto& [name, value] : Parameters(text)) {
    // Names match without regard to case, and the first of any duplicates wins.
    if (EqualsIgnoringCase(name, wanted)) return value;
  }
  return std::nullopt;
}

}  // namespace

MultipartReader::MultipartReader(std::string boundary, std::string part_name, Sink sink)
    : delimiter_("\r\n--" + boundary), part_name_(std::move(part_name)), sink_(std::move(sink)) {
  // The first delimiter may open the body without a line break before it: pretend there was one.
  pending_ = "\r\n";
}

void MultipartReader::Feed(std::string_view bytes) {
  // Once the body has ended or failed, further bytes are ignored.
  if (state_ == State::kEpilogue || state_ == State::kFailed) return;
  pending_.append(bytes);
  for (;;) {
    bool progressed = false;
    switch (state_) {
      case State::kPreamble:
        progressed = ReadPreamble();
        break;
      case State::kAfterDelimiter:
        progressed = ReadAfterDelimiter();
        break;
      case State::kHeaders:
        progressed = ReadHeaders();
        break;
      case State::kData:
        progressed = ReadData();
        break;
      case State::kEpilogue:
      case State::kFailed:
        pending_.clear();
        return;
    }
    // A step returns false when it needs more bytes, or after Fail.
    if (!progressed) return;
  }
}

void MultipartReader::Fail(std::string cause) {
  state_ = State::kFailed;
  error_ = std::move(cause);
  pending_.clear();
}

bool MultipartReader::ReadPreamble() {
  std::size_t at = pending_.find(delimiter_);
  if (at == std::string::npos) {
    // Keep what could be the start of a delimiter; the rest is preamble.
    if (pending_.size() >= delimiter_.size())
      pending_.erase(0, pending_.size() - delimiter_.size() + 1);
    return false;
  }
  pending_.erase(0, at + delimiter_.size());
  state_ = State::kAfterDelimiter;
  return true;
}

bool MultipartReader::ReadAfterDelimiter() {
  // Two bytes are needed to tell the closing "--" from the start of a line.
  if (pending_.size() < 2) return false;
  if (pending_.compare(0, 2, "--") == 0) {
    state_ = State::kEpilogue;
    pending_.clear();
    return true;
  }
  std::size_t line_end = pending_.find("\r\n");
  if (line_end == std::string::npos) {
    // Up to kMaxPaddingBytes are waited for before the line break.
    if (pending_.size() > kMaxPaddingBytes) Fail("a delimiter is not followed by a line break");
    return false;
  }
  // Only blanks may stand between the delimiter and its line break.
  if (!TrimBlanks(std::string_view(pending_).substr(0, line_end)).empty()) {
    Fail("a delimiter is followed by other text than a line break");
    return false;
  }
  pending_.erase(0, line_end + 2);
  state_ = State::kHeaders;
  header_bytes_ = 0;
  // Reset for each part, so data is only passed on when this part's own Content-Disposition names
  // the wanted part.
  in_wanted_part_ = false;
  return true;
}

bool MultipartReader::ReadHeaders() {
  for (;;) {
    std::size_t line_end = pending_.find("\r\n");
    if (line_end == std::string::npos) {
      // Counts the header lines already taken plus the unfinished one, so one endless line fails
      // as well.
      if (header_bytes_ + pending_.size() > kMaxHeaderBytes) {
        Fail("the headers of a part are longer than " + std::to_string(kMaxHeaderBytes) + " bytes");
      }
      return false;
    }
    header_bytes_ += line_end + 2;
    if (header_bytes_ > kMaxHeaderBytes) {
      Fail("the headers of a part are longer than " + std::to_string(kMaxHeaderBytes) + " bytes");
      return false;
    }
    std::string line = pending_.substr(0, line_end);
    pending_.erase(0, line_end + 2);
    // An empty line ends the headers, and the part's data starts after it.
    if (line.empty()) {
      state_ = State::kData;
      return true;
    }
    TakeHeader(line);
  }
}

void MultipartReader::TakeHeader(std::string_view line) {
  std::size_t colon = line.find(':');
  // Lines without a colon are ignored.
  if (colon == std::string_view::npos) return;
  std::string_view name = TrimBlanks(line.substr(0, colon));
  std::string_view value = TrimBlanks(line.substr(colon + 1));
  if (EqualsIgnoringCase(name, "Content-Disposition")) {
    std::size_t semicolon = value.find(';');
    std::string_view rest =
        semicolon == std::string_view::npos ? std::string_view() : value.substr(semicolon + 1);
    // found_ makes only the first part with the wanted name count; later parts with that name are
    // skipped.
    in_wanted_part_ = !found_ && Parameter(rest, "name") == part_name_;
    if (in_wanted_part_) {
      found_ = true;
      filename_ = Parameter(rest, "filename").value_or("");
    }
  } else if (EqualsIgnoringCase(name, "Content-Type") && in_wanted_part_) {
    // Kept only once Content-Disposition has marked the part, so a Content-Type line that comes
    // before it in the same part is not recorded.
    content_type_ = std::string(value);
  }
}

bool MultipartReader::ReadData() {
  std::size_t at = pending_.find(delimiter_);
  if (at == std::string::npos) {
    // All but what could be the start of the delimiter is data.
    if (pending_.size() < delimiter_.size()) return false;
    // The same hold-back as in the preamble: the last delimiter_.size() - 1 bytes wait for the
    // next chunk.
    std::size_t safe = pending_.size() - delimiter_.size() + 1;
    if (in_wanted_part_) sink_(std::string_view(pending_).substr(0, safe));
    pending_.erase(0, safe);
    return false;
  }
  // The data ends where the delimiter's CR LF begins, so that line break is never passed to the
  // sink.
  if (in_wanted_part_ && at > 0) sink_(std::string_view(pending_).substr(0, at));
  pending_.erase(0, at + delimiter_.size());
  state_ = State::kAfterDelimiter;
  return true;
}

// Gives the boundary only for multipart/form-data with a non-empty boundary parameter:
// `multipart/form-data; boundary=abc` gives "abc".
std::optional<std::string> BoundaryOf(std::string_view content_type) {
  std::size_t semicolon = content_type.find(';');
  // With no ';', substr(0, npos) is the whole text; the type is compared first, and the missing
  // parameters then give nullopt.
  if (!EqualsIgnoringCase(TrimBlanks(content_type.substr(0, semicolon)), "multipart/form-data") ||
      semicolon == std::string_view::npos) {
    return std::nullopt;
  }
  std::optional<std::string> boundary = Parameter(content_type.substr(semicolon + 1), "boundary");
  if (!boundary || boundary->empty()) return std::nullopt;
  return boundary;
}

}  // namespace shelvex::host
