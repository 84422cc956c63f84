/*
 * Reads the files a library manager uploads. ReadText decodes a file's bytes to UTF-8 and
 * SplitLines cuts the text into lines; for the options file, OptionsSection parses those lines and
 * ReadDisplaySettings turns its lookups into typed settings with defaults. FindFileIgnoringCase
 * locates each file in the upload folder without regard to case, and ReadFieldListEntries reads
 * the five list files through it. A file that cannot be opened reads as no bytes, which gives no
 * lines or the default settings.
 */
#include "server/catalogue/display_settings.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "server/catalogue/internal/fold_case.h"
#include "server/catalogue/internal/text_decoder.h"

namespace shelvex::host::catalogue {

namespace fs = std::filesystem;

namespace {

// The section name is compared without regard to ASCII case, after the text between the brackets
// is trimmed.
constexpr std::string_view kSection = "Options";

// When the file cannot be opened the stream yields nothing, so the result is an empty string
// rather than an error.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's text as UTF-8, its byte-order mark choosing the encoding over `code_page`.
std::string ReadText(const fs::path& path, std::string_view code_page) {
  const std::string content = ReadBytes(path);
  std::string_view bytes = content;
  std::string encoding(code_page);
  // A byte-order mark is stripped before decoding so it never reaches the text; without one, every
  // byte goes to the `code_page` decoder.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    encoding = "UTF-8";
    bytes.remove_prefix(3);
  } else if (bytes.substr(0, 2) == "\xFF\xFE") {
    encoding = "UTF-16LE";
    bytes.remove_prefix(2);
  } else if (bytes.substr(0, 2) == "\xFE\xFF") {
    encoding = "UTF-16BE";
    bytes.remove_prefix(2);
  }
  std::string text;
  internal::TextDecoder(encoding).AppendPlain(bytes, text);
  return text;
}

// Splits at CR LF, LF or a lone CR, with CR LF counted as one break. Empty lines between breaks
// are kept, but the loop ends once start reaches the end, so a trailing break adds no empty line:
// "a\r\nb\n" gives "a" and "b", and "a\n\nb" gives "a", "" and "b".
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return lines;
}

// The keys of the "Options" section; the first of a repeated key counts.
class OptionsSection {
 public:
  // Blank lines and lines starting with ';' or '#' are skipped. A header opens the section only
  // when it has a closing ']' and names Options; any other header, or one without ']', ends it. A
  // line splits at its first '=', so a value may itself hold '='. Lines without '=' and lines
  // outside the section are dropped.
  explicit OptionsSection(std::string_view text) {
    bool in_section = false;
    for (const std::string& line : SplitLines(text)) {
      const std::string_view trimmed = internal::TrimBlanks(line);
      if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') continue;
      if (trimmed.front() == '[') {
        const std::size_t close = trimmed.find(']');
        in_section = close != std::string_view::npos &&
                     internal::EqualsIgnoringAsciiCase(
                         internal::TrimBlanks(trimmed.substr(1, close - 1)), kSection);
        continue;
      }
      const std::size_t equals = trimmed.find('=');
      if (!in_section || equals == std::string_view::npos) continue;
      keys_.emplace_back(internal::TrimBlanks(trimmed.substr(0, equals)),
                         internal::TrimBlanks(trimmed.substr(equals + 1)));
    }
  }

  // A linear scan in file order, so the first of repeated keys wins; the key matches without
  // regard to ASCII case.
  std::optional<std::string> Find(std::string_view key) const {
    for (const auto& [name, value] : keys_) {
      if (internal::EqualsIgnoringAsciiCase(name, key)) return value;
    }
    return std::nullopt;
  }

  std::string Text(std::string_view key) const { return Find(key).value_or(""); }
  // Only an exact "Y" is true, so "y", "yes" or "1" read as false; a missing key gives the
  // default.
  bool Flag(std::string_view key, bool default_value) const {
    return Find(key).value_or(default_value ? "Y" : "N") == "Y";
  }
  // Decimal, optionally signed; "0x.." (three characters or more) and "$.." are hexadecimal.
  long Integer(std::string_view key, long default_value) const {
    const std::optional<std::string> value = Find(key);
    if (!value) return default_value;
    std::string_view digits = *value;
    int base = 10;
    bool negative = false;
    if (digits.size() >= 3 && (digits.substr(0, 2) == "0x" || digits.substr(0, 2) == "0X")) {
      digits.remove_prefix(2);
      base = 16;
    } else if (!digits.empty() && digits.front() == '$') {
      digits.remove_prefix(1);
      base = 16;
    } else if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
      negative = digits.front() == '-';
      digits.remove_prefix(1);
    }
    // An empty or over-long number falls back to the default, as does any character that is not a
    // digit of the base. A sign is taken only before decimal digits. For example, "$1F" gives 31
    // and "-12" gives -12, while "0x" is too short for hex, is read as decimal and fails on 'x'.
    if (digits.empty() || digits.size() > 9) return default_value;
    long result = 0;
    for (char c : digits) {
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return default_value;
      result = result * base + digit;
    }
    return negative ? -result : result;
  }

 private:
  std::vector<std::pair<std::string, std::string>> keys_;
};

}  // namespace

// Tries the exact name first, which needs no directory scan. Otherwise it returns the first listed
// entry whose name matches in ASCII case. A listing error ends the search, and with no match the
// exact path is returned, so a later read finds nothing.
fs::path FindFileIgnoringCase(const fs::path& folder, std::string_view name) {
  std::error_code error;
  if (fs::is_regular_file(folder / name, error)) return folder / name;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (internal::EqualsIgnoringAsciiCase(it->path().filename().string(), name)) return it->path();
  }
  return folder / name;
}

DisplaySettings ReadDisplaySettings(const fs::path& path, std::string_view code_page) {
  // Each key falls back to the value DisplaySettings itself declares as default, so a missing file
  // yields the same settings as a default-constructed struct.
  const OptionsSection options(ReadText(path, code_page));
  DisplaySettings settings;
  settings.header = options.Text("header");
  settings.footer = options.Text("footer");
  // Only 1 selects one column; 0 and any other value give the multi-column grid.
  settings.layout =
      options.Integer("layout", 0) == 1 ? GridLayout::kOneColumn : GridLayout::kMultiColumn;
  const long font = options.Integer("grid_font", 1);
  // 0 gives small and 2 gives large; 1 and every other value give medium.
  settings.grid_font = font == 0   ? GridFont::kSmall
                       : font == 2 ? GridFont::kLarge
                                   : GridFont::kMedium;
  settings.grid_img = options.Flag("grid_img", true);
  settings.selected_img = options.Flag("selected_img", true);
  settings.large_img = options.Flag("large_img", true);
  settings.link_field = options.Text("link_field");
  settings.allow_patron_info = options.Flag("allowpatroninfo", true);
  settings.accept_reservations = options.Flag("acceptreservations", true);
  return settings;
}

std::vector<std::string> ReadTextLines(const fs::path& path, std::string_view code_page) {
  return SplitLines(ReadText(path, code_page));
}

FieldListEntries ReadFieldListEntries(const fs::path& files_folder, std::string_view code_page) {
  // Each list file is looked up without regard to case; a missing one reads as no lines.
  auto lines = [&](std::string_view name) {
    return ReadTextLines(FindFileIgnoringCase(files_folder, name), code_page);
  };
  FieldListEntries entries;
  entries.columns = lines("columns.txt");
  entries.details = lines("details.txt");
  entries.details_page = lines("det_pg.txt");
  entries.keyword = lines("keyflds.txt");
  entries.labels = lines("library.lab");
  return entries;
}

}  // namespace shelvex::host::catalogue
