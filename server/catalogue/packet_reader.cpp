/*
 * Parses an XML data packet in two phases over a growing input window. First, ReadHead finds
 * <ROWDATA, picks the text encoding, parses the column list and builds a map from names to
 * columns. Then each Next call skips blanks and parses one <ROW element with a hand-written
 * attribute scanner; on </ROWDATA> it checks that only </DATAPACKET> follows. A row that runs past
 * the window is dropped, more input is read, and the row is parsed again from its start. All
 * mutable state lives in State, and every fault is thrown through Fail with the label in front.
 */
#include "server/catalogue/packet_reader.h"

#include <cstring>
#include <unordered_map>

#include "platform/error.h"
#include "server/catalogue/internal/file_input.h"
#include "server/catalogue/internal/fold_case.h"
#include "server/catalogue/internal/packet_metadata.h"
#include "server/catalogue/internal/row_values.h"
#include "server/catalogue/internal/text_decoder.h"
#include "server/catalogue/internal/value_forms.h"

namespace shelvex::host::catalogue {

namespace {

// The bound passed to More while reading the head, and again while reading the trailer after the
// rows.
constexpr std::size_t kMaxHead = 16 << 20;
// A row may hold a large memo or blob; beyond this the file is taken for damaged.
constexpr std::size_t kMaxRow = 512 << 20;
constexpr std::string_view kRowsStart = "<ROWDATA";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t SkipSpace(std::string_view text, std::size_t at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}

}  // namespace

std::vector<std::size_t> PacketMetadata::PrimaryKey() const {
  std::vector<std::size_t> key;
  for (const DatasetAttribute& attribute : attributes) {
    if (attribute.name != "PRIMARY_KEY") continue;
    std::string_view elements = attribute.value;
    while (!elements.empty()) {
      const std::size_t space = elements.find(' ');
      const std::string_view element = elements.substr(0, space);
      std::int64_t value = 0;
      // Elements are 1-based column positions with flags in the high bits. "1 16387" (16387 =
      // 0x4003) gives columns 0 and 2. Non-numbers, 0 and positions past the column list are
      // skipped.
      if (internal::ParseInteger(element, value)) {
        // The 0x4000 (case-insensitive) and 0x8000 (descending) flags say nothing of the column.
        const auto position = static_cast<std::size_t>(value & 0x3FFF);
        if (position >= 1 && position <= columns.size()) key.push_back(position - 1);
      }
      if (space == std::string_view::npos) break;
      elements.remove_prefix(space + 1);
    }
    // Only the first PRIMARY_KEY attribute is read.
    break;
  }
  return key;
}

std::optional<std::size_t> PacketMetadata::FindColumn(std::string_view name) const {
  auto same = [name](std::string_view other) {
    return internal::EqualsIgnoringAsciiCase(name, other);
  };
  // Every field name is tried before any row name, so a field-name match on a later column beats a
  // row-name match on an earlier one.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (same(columns[i].field_name)) return i;
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (same(columns[i].name)) return i;
  }
  return std::nullopt;
}

struct PacketReader::State {
  std::string label;
  internal::FileInput input;
  std::unique_ptr<internal::TextDecoder> decoder;
  PacketMetadata metadata;
  std::unordered_map<std::string_view, std::size_t> column_of_name;
  // The parse that last set each column: the first attribute of a name wins, as in a DOM lookup.
  std::vector<std::uint64_t> set_by_parse;
  // Incremented at the start of every ParseRow, retries included. A stale mark therefore never
  // equals it, and set_by_parse never needs clearing between rows.
  std::uint64_t parses = 0;
  std::uint64_t rows = 0;
  std::string scratch;
  bool finished = false;

  State(const std::filesystem::path& path, std::string label_text)
      : label(std::move(label_text)), input(path, label) {}

  void ReadHead(std::string_view code_page);
  // Parses one row at the start of `window`: gives its length, or 0 when it runs past the window.
  std::size_t ParseRow(std::string_view window, std::vector<Value>& values);
  void Assign(std::string_view name, std::string_view raw, std::vector<Value>& values);
  void CheckEnd(std::string_view window);
  [[noreturn]] void Fail(const std::string& cause) const { throw Error(label + ": " + cause); }
};

void PacketReader::State::ReadHead(std::string_view code_page) {
  std::size_t rows_at = std::string_view::npos;
  while ((rows_at = input.Window().find(kRowsStart)) == std::string_view::npos) {
    if (!input.More(kMaxHead)) {
      Fail(input.Window().empty() ? "the file is empty" : "no <ROWDATA> in the file");
    }
  }
  std::string_view head = input.Window().substr(0, rows_at);
  // Encoding precedence, lowest first: the caller's code page, then a UTF-8 byte-order mark, then
  // an encoding the prolog declares.
  std::string encoding(code_page);
  if (head.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
    head.remove_prefix(kUtf8Mark.size());
    encoding = "UTF-8";
  }
  if (std::string declared = internal::DeclaredEncoding(head); !declared.empty()) {
    encoding = std::move(declared);
  }
  // The decoder must exist before the metadata is parsed, because ParseMetadata is handed it.
  decoder = std::make_unique<internal::TextDecoder>(encoding);
  metadata = internal::ParseMetadata(head, *decoder, label);
  for (std::size_t i = 0; i < metadata.columns.size(); ++i) {
    // The keys are views of the names inside metadata.columns, so metadata must stay unchanged
    // after this. emplace keeps the first column of a repeated name.
    column_of_name.emplace(metadata.columns[i].name, i);
  }
  set_by_parse.assign(metadata.columns.size(), 0);
  input.Consume(rows_at + kRowsStart.size());
  // "<ROWDATA>" opens the rows; "<ROWDATA/>" means there are none.
  while (input.Window().size() < 2 && input.More(kMaxHead)) {
  }
  // Two bytes are needed to tell ">" from "/>"; the empty loop above reads until it has them or
  // More returns false.
  const std::string_view rest = input.Window();
  if (rest.substr(0, 1) == ">") {
    input.Consume(1);
  } else if (rest.substr(0, 2) == "/>") {
    input.Consume(2);
    finished = true;
    // With no rows, the rest of the file is read so that CheckEnd sees all of it.
    while (input.More(kMaxHead)) {
    }
    CheckEnd(input.Window());
  } else {
    Fail("<ROWDATA is not closed by \">\"");
  }
}

void PacketReader::State::Assign(std::string_view name, std::string_view raw,
                                 std::vector<Value>& values) {
  const auto found = column_of_name.find(name);
  if (found == column_of_name.end()) return;  // "RowState", or a name no column has
  const std::size_t column = found->second;
  // A second attribute of the same name in one row is ignored.
  if (set_by_parse[column] == parses) return;
  set_by_parse[column] = parses;
  // raw is still undecoded; ReadValue is handed the decoder along with it. Because rows already
  // counts this row, messages number rows from 1.
  if (!internal::ReadValue(metadata.columns[column], raw, *decoder, scratch, values[column])) {
    Fail("row " + std::to_string(rows) + ", column " + metadata.columns[column].field_name +
         ": \"" + internal::Excerpt(raw) + "\" is not a value of type \"" +
         metadata.columns[column].field_type + "\"");
  }
}

std::size_t PacketReader::State::ParseRow(std::string_view window, std::vector<Value>& values) {
  // The caller has seen "<ROW" followed by a blank, "/" or ">".
  ++parses;
  // Skips "<ROW". Each pass of the loop reads one attribute, or ends the row at "/>" or "></ROW>".
  std::size_t at = 4;
  while (true) {
    at = SkipSpace(window, at);
    if (at >= window.size()) return 0;
    if (window[at] == '/') {
      if (at + 1 >= window.size()) return 0;
      if (window[at + 1] != '>')
        Fail("row " + std::to_string(rows) + ": \"/\" not followed by \">\"");
      return at + 2;
    }
    if (window[at] == '>') {
      // <ROW ...></ROW>: not what the client writes, but the same row.
      const std::size_t close = SkipSpace(window, at + 1);
      if (close + 6 > window.size()) return 0;
      if (window.substr(close, 6) != "</ROW>")
        Fail("row " + std::to_string(rows) + " is not closed");
      return close + 6;
    }
    const std::size_t name_start = at;
    while (at < window.size() && window[at] != '=' && !IsSpace(window[at]) && window[at] != '>' &&
           window[at] != '/') {
      ++at;
    }
    const std::string_view name = window.substr(name_start, at - name_start);
    at = SkipSpace(window, at);
    // The "=" and at least one byte after it must be in the window; otherwise the row is retried
    // with more input.
    if (at + 1 >= window.size()) return 0;
    if (window[at] != '=' || name.empty()) {
      Fail("row " + std::to_string(rows) + ": expected an attribute at byte " +
           std::to_string(input.offset() + name_start));
    }
    at = SkipSpace(window, at + 1);
    if (at >= window.size()) return 0;
    const char quote = window[at];
    if (quote != '"' && quote != '\'') {
      Fail("row " + std::to_string(rows) + ", attribute " + std::string(name) +
           ": the value is not quoted");
    }
    // The value ends at the next byte equal to the opening quote, and its bytes are passed on raw.
    const void* close = std::memchr(window.data() + at + 1, quote, window.size() - at - 1);
    if (close == nullptr) return 0;
    const std::size_t value_end = static_cast<const char*>(close) - window.data();
    Assign(name, window.substr(at + 1, value_end - at - 1), values);
    at = value_end + 1;
  }
}

void PacketReader::State::CheckEnd(std::string_view rest) {
  std::size_t at = SkipSpace(rest, 0);
  // 13 is the length of "</DATAPACKET>"; only blanks may surround it.
  if (rest.substr(at, 13) != "</DATAPACKET>") {
    Fail("after the rows: expected </DATAPACKET> at byte " + std::to_string(input.offset() + at));
  }
  at = SkipSpace(rest, at + 13);
  if (at != rest.size()) {
    Fail("unexpected bytes after </DATAPACKET> at byte " + std::to_string(input.offset() + at));
  }
}

PacketReader::PacketReader(const std::filesystem::path& path, std::string_view code_page,
                           std::string label)
    : state_(std::make_unique<State>(path, label.empty() ? path.filename().string() : label)) {
  state_->ReadHead(code_page);
}

PacketReader::~PacketReader() = default;

const PacketMetadata& PacketReader::metadata() const { return state_->metadata; }
const std::string& PacketReader::label() const { return state_->label; }
std::uint64_t PacketReader::row_count() const { return state_->rows; }

bool PacketReader::Next(std::vector<Value>& values) {
  State& s = *state_;
  if (s.finished) return false;
  values.resize(s.metadata.columns.size());
  while (true) {
    std::string_view window = s.input.Window();
    const std::size_t at = SkipSpace(window, 0);
    // Blanks are consumed at once, so the window always starts at the next tag.
    s.input.Consume(at);
    window.remove_prefix(at);
    if (window.size() >= 5 && window.substr(0, 4) == "<ROW" &&
        (IsSpace(window[4]) || window[4] == '/' || window[4] == '>')) {
      ++s.rows;
      // Every value is cleared before each parse, so a column the row does not name stays null.
      for (Value& value : values) internal::ClearValue(value);
      const std::size_t length = s.ParseRow(window, values);
      if (length > 0) {
        s.input.Consume(length);
        return true;
      }
      // The window is taken afresh on the next pass, after More has added bytes.
      --s.rows;  // the row runs past the window: read more and parse it again
    } else if (window.size() >= 10 && window.substr(0, 10) == "</ROWDATA>") {
      s.input.Consume(10);
      while (s.input.More(kMaxHead)) {
      }
      s.CheckEnd(s.input.Window());
      // finished makes later calls return false without reading.
      s.finished = true;
      return false;
    } else if (window.size() >= 10) {
      s.Fail("after row " + std::to_string(s.rows) + ": expected <ROW or </ROWDATA> at byte " +
             std::to_string(s.input.offset()) + ", found \"" +
             internal::Excerpt(window.substr(0, 10)) + "\"");
    }
    // kMaxRow bounds how far the window may grow for one row. When More returns false, an empty
    // window means the file stopped between rows.
    if (!s.input.More(kMaxRow)) {
      s.Fail(window.empty()
                 ? "the file ends after row " + std::to_string(s.rows) + ", before </ROWDATA>"
                 : "the file ends inside row " + std::to_string(s.rows + 1));
    }
  }
}

}  // namespace shelvex::host::catalogue
