/*
 * Draws a simple SVG cover for each demonstration book that has one and writes it into a folder as
 * ISBN.svg. WriteDemoCovers makes the folder, skips books without a cover and writes CoverSvg's
 * text for the rest. CoverSvg colours the background by the book's category, sets the title in
 * lines that Wrapped breaks, and puts the author at the foot.
 */
#include <fstream>

#include "platform/error.h"
#include "server/demo/demo_library.h"
#include "server/site/html_text.h"

namespace shelvex::host::demo {

namespace {

namespace fs = std::filesystem;

// One background per category, each dark enough for white text.
constexpr const char* kColours[] = {"#2e4a62", "#5b2a3c", "#1f5c4a", "#6a4a1c",
                                    "#3d3f8f", "#7a2f2f", "#245a7a", "#5a3d7a",
                                    "#4a4a4a", "#7a4a12", "#2f5f2f", "#5f2f5f"};

// The title in lines of about `width` characters, broken at blanks.
std::vector<std::string> Wrapped(const std::string& text, std::size_t width) {
  // Splits at each blank and adds words to the current line until one more would pass width; a
  // word longer than width stays whole on a line of its own. At width 14, The Silent Harbour gives
  // The Silent (10 characters) and then Harbour, since 10 + 1 + 7 = 18. Empty text gives no lines.
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  // The <= lets the word after the last blank be taken, or the whole text when it has no blank;
  // start then passes the end by one and the loop stops.
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string CoverSvg(const DemoBook& book) {
  // Finds the category's position. An unknown category stops at 12, and 12 % 12 falls back to the
  // first colour.
  const std::vector<std::string>& categories = DemoCategories();
  std::size_t colour = 0;
  while (colour < categories.size() && categories[colour] != book.category) ++colour;
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 120 180\" width=\"120\" "
      "height=\"180\"><rect width=\"120\" height=\"180\" fill=\"" +
      std::string(kColours[colour % std::size(kColours)]) +
      "\"/><rect x=\"8\" y=\"8\" width=\"104\" height=\"164\" fill=\"none\" stroke=\"#ffffff\" "
      "stroke-opacity=\"0.5\"/><g fill=\"#ffffff\" font-family=\"Georgia, 'DejaVu Serif', serif\" "
      "text-anchor=\"middle\">";
  // The title starts 52 units down the 180-unit box, and each further line sits 17 lower; the
  // author always sits at 156.
  int y = 52;
  // Text is escaped because the SVG is XML, where a bare & or < would break the image.
  for (const std::string& line : Wrapped(book.title, 14)) {
    svg += "<text x=\"60\" y=\"" + std::to_string(y) + "\" font-size=\"13\">" +
           site::EscapeHtml(line) + "</text>";
    y += 17;
  }
  svg += "<text x=\"60\" y=\"156\" font-size=\"9\">" + site::EscapeHtml(book.author) +
         "</text></g></svg>\n";
  return svg;
}

}  // namespace

void WriteDemoCovers(const fs::path& folder, const std::vector<DemoBook>& books) {
  std::error_code error;
  // A folder that already exists is fine; only a failure to create one throws IoError.
  fs::create_directories(folder, error);
  if (error) throw IoError(folder.string() + ": cannot create the folder: " + error.message());
  for (const DemoBook& book : books) {
    if (!book.has_cover) continue;
    const fs::path path = folder / (book.isbn + ".svg");
    // trunc replaces a cover left from an earlier run.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << CoverSvg(book);
    // A file that could not be opened leaves the stream failed, so this check reports that as
    // well.
    if (!out.flush()) throw IoError(path.string() + ": cannot write the cover");
  }
}

}  // namespace shelvex::host::demo
