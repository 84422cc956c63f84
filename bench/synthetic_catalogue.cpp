/*
 * Builds a reproducible fake library catalogue and matching search requests for benchmarks.
 * WriteSyntheticCatalogue draws every word, name and row value from one seeded xorshift generator
 * in a fixed order, so the same seed and item count give the same files. It writes an
 * eleven-column data packet and several CRLF text files, all with text converted to ANSI. The
 * returned catalogue keeps the UTF-8 words. MakeSearches uses its own fixed-seed generator over
 * those words, so its queries depend only on the catalogue's lists and the requested count.
 */
#include "bench/synthetic_catalogue.h"

#include <cmath>
#include <fstream>

#include "export/field_mapping.h"
#include "packet/data_packet_writer.h"
#include "packet/packet_types.h"
#include "platform/code_page.h"

namespace shelvex::bench {

namespace {

namespace fs = std::filesystem;
using exporting::AddMappedColumn;
using exporting::MapField;

class Random {
 public:
  // Multiplying spreads consecutive seeds apart before the first shift step; seed 0 starts at
  // state 1.
  explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  // Each call advances the 32-bit state with three shift-xor steps and returns the new state.
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Reduces by modulo, so `n` must not be zero.
  std::size_t Below(std::size_t n) { return Next() % n; }
  // Skewed towards small indexes: about a fifth of the draws fall on the first 1% of `n`.
  std::size_t Skewed(std::size_t n) {
    // Takes the low 24 bits as u in [0,1) and cubes it, so the index is always below `n`. For
    // example, u = 0.5 with n = 8000 gives index 1000.
    const double u = (Next() & 0xFFFFFF) / double(0x1000000);
    return static_cast<std::size_t>(std::pow(u, 3.0) * static_cast<double>(n));
  }

 private:
  std::uint32_t state_;
};

std::string MakeWord(Random& random) {
  static const char* kOnsets[] = {"b", "c", "d", "f",  "g",  "h",  "l",  "m",  "n",  "p",  "r",
                                  "s", "t", "v", "br", "ch", "st", "tr", "gl", "pl", "sh", "th"};
  static const char* kVowels[] = {"a", "e", "i", "o", "u", "ou", "ea", "ai", "é", "ü", "à"};
  std::string word;
  // Two to four syllables. In one syllable in ten, the vowel may be any of all eleven, including
  // the accented ones; otherwise it comes from the first eight plain ones.
  const std::size_t syllables = 2 + random.Below(3);
  for (std::size_t i = 0; i < syllables; ++i) {
    word += kOnsets[random.Below(std::size(kOnsets))];
    // Accented vowels are rare, as in English titles.
    word += kVowels[random.Below(random.Below(10) == 0 ? std::size(kVowels) : 8)];
  }
  // One word in three gets a trailing "n".
  if (random.Below(3) == 0) word += "n";
  return word;
}

std::string Capitalised(std::string word) {
  // Only an ASCII lowercase first byte is raised, by the ASCII case offset of 32. Any other first
  // byte is left as it is.
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
  return word;
}

void WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  // Binary mode keeps the explicit CRLF from being translated. Each line is converted from UTF-8
  // to ANSI before it is written.
  for (const std::string& line : lines) out << platform::Utf8ToAnsi(line) << "\r\n";
}

std::string WithoutAccents(std::string word) {
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"é", "e"}, {"ü", "u"}, {"à", "a"}}) {
    // Searches again from the start after each replacement until no match is left, so every
    // occurrence is replaced.
    for (std::size_t at; (at = word.find(from)) != std::string::npos;)
      word.replace(at, from.size(), to);
  }
  return word;
}

}  // namespace

SyntheticCatalogue WriteSyntheticCatalogue(const fs::path& folder, std::int64_t items,
                                           std::uint32_t seed) {
  Random random(seed);
  SyntheticCatalogue catalogue;
  catalogue.items = items;
  // These draws come first and share the generator with the rows, so changing a count here changes
  // every row that follows.
  for (int i = 0; i < 8000; ++i) catalogue.vocabulary.push_back(MakeWord(random));
  for (int i = 0; i < 3000; ++i) catalogue.surnames.push_back(Capitalised(MakeWord(random)));
  catalogue.categories = {"Art",    "Biography", "Children", "Fiction", "History", "Music",
                          "Poetry", "Reference", "Science",  "Travel",  "Crime",   "Nature"};
  // Converting the words once up front saves a conversion on every draw in the row loop.
  std::vector<std::string> ansi_vocabulary, ansi_surnames;
  for (const auto& w : catalogue.vocabulary) ansi_vocabulary.push_back(platform::Utf8ToAnsi(w));
  for (const auto& w : catalogue.surnames) ansi_surnames.push_back(platform::Utf8ToAnsi(w));

  packet::DataPacketWriter writer(11);
  AddMappedColumn(writer, "ID", MapField({.type = dbf::ftAutoInc}));
  AddMappedColumn(writer, "TITLE", MapField({.type = dbf::ftString, .size = 80}));
  AddMappedColumn(writer, "AUTHOR", MapField({.type = dbf::ftString, .size = 40}));
  AddMappedColumn(writer, "ISBN", MapField({.type = dbf::ftString, .size = 13}));
  AddMappedColumn(writer, "PUBLISHER", MapField({.type = dbf::ftString, .size = 40}));
  AddMappedColumn(writer, "YEAR", MapField({.type = dbf::ftSmallint}));
  AddMappedColumn(writer, "PRICE", MapField({.type = dbf::ftFloat}));
  AddMappedColumn(writer, "ADDED", MapField({.type = dbf::ftDate}));
  AddMappedColumn(writer, "CATEGORY", MapField({.type = dbf::ftString, .size = 20}));
  AddMappedColumn(writer, "SUBJECT", MapField({.type = dbf::ftString, .size = 60}));
  AddMappedColumn(writer, "NOTES", MapField({.type = dbf::ftMemo}));
  writer.AddDatasetAttribute("DEFAULT_ORDER", packet::kTypeUInt32Array,
                             std::vector<std::int64_t>{1});
  writer.AddDatasetAttribute("PRIMARY_KEY", packet::kTypeUInt32Array, std::vector<std::int64_t>{1});
  writer.AddDatasetAttribute("LCID", packet::kTypeInt32, std::int64_t{1033});
  writer.EndAttributes();
  // Joins `count` skewed vocabulary draws with single blanks. It shares `random`, so each call
  // shifts all later draws.
  auto words = [&](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) text += ' ';
      text += ansi_vocabulary[random.Skewed(ansi_vocabulary.size())];
    }
    return text;
  };
  // The values put in each row must follow the order of the eleven columns added above.
  for (std::int64_t row = 1; row <= items; ++row) {
    writer.BeginRow();
    writer.PutInteger(row);
    writer.PutText(Capitalised(words(2 + random.Below(5))));
    writer.PutText(ansi_surnames[random.Skewed(ansi_surnames.size())] + ", " +
                   Capitalised(ansi_vocabulary[random.Below(ansi_vocabulary.size())]));
    // 1000000000 plus at most 999999998 stays at ten digits, so the ISBN is always 13 characters,
    // the TITLE-free ISBN field size.
    writer.PutText("978" + std::to_string(1000000000 + random.Below(999999999)));
    // Publishers come only from the first 200 vocabulary words, which are also the most frequent
    // ones.
    writer.PutText(Capitalised(ansi_vocabulary[random.Below(200)]) + " Press");
    // Years run from 1900 to 2024, and prices from 0.00 to 99.99.
    writer.PutInteger(static_cast<std::int64_t>(1900 + random.Below(125)));
    writer.PutFloat(static_cast<double>(random.Below(10000)) / 100);
    // Dates are day counts from 730000 to 738999.
    writer.PutDate(static_cast<std::int32_t>(730000 + random.Below(9000)));
    writer.PutText(platform::Utf8ToAnsi(catalogue.categories[random.Below(12)]));
    writer.PutText(Capitalised(words(1 + random.Below(3))));
    // Rows 1, 4, 7 and so on get a two-line note; the others get a null memo.
    if (row % 3 == 1) {
      writer.PutText("Donated by the " + ansi_surnames[random.Below(ansi_surnames.size())] +
                     " family.\r\n" + Capitalised(words(8 + random.Below(20))) + ".");
    } else {
      writer.PutNull();
    }
  }
  const packet::PacketBuffer packet = writer.Finish();
  std::ofstream(folder / "library.xml", std::ios::binary)
      .write(packet.data(), static_cast<std::streamsize>(packet.size()));
  WriteLines(folder / "cat.txt", catalogue.categories);
  WriteLines(folder / "library.lab", {"ID", "Title", "Author", "ISBN", "Publisher", "Year", "Price",
                                      "Added", "Category", "Subject", "Notes"});
  WriteLines(folder / "columns.txt", {"Title", "Author", "Year", "Category"});
  WriteLines(folder / "details.txt", {"Title", "Author", "Publisher", "Year", "ISBN"});
  WriteLines(folder / "det_pg.txt", {"Title", "Author", "Publisher", "Year", "ISBN", "Notes"});
  WriteLines(folder / "keyflds.txt", {"Title", "Author", "Subject", "ISBN"});
  WriteLines(folder / "db_upl.ini", {"[Options]", "header=Oakhill Library", "footer=Open daily",
                                     "layout=0", "grid_font=1"});
  return catalogue;
}

std::vector<SyntheticSearch> MakeSearches(const SyntheticCatalogue& sample, std::size_t count) {
  std::vector<SyntheticSearch> queries;
  std::uint32_t state = 7;
  // A linear congruential step. The comma operator stores the new state and returns its upper 24
  // bits.
  auto next = [&state] { return state = state * 1664525u + 1013904223u, state >> 8; };
  auto word = [&] {
    // Uses 16 bits cubed, the same skew as Random::Skewed, so common words are searched most
    // often.
    const double u = (next() & 0xFFFF) / 65536.0;
    return sample.vocabulary[static_cast<std::size_t>(u * u * u * sample.vocabulary.size())];
  };
  for (std::size_t i = 0; i < count; ++i) {
    SyntheticSearch request;
    // Of ten outcomes, four give one word, three give two words, one gives a surname, one gives a
    // prefix and one gives three words.
    switch (next() % 10) {
      case 0:
      case 1:
      case 2:
      case 3:
        request.text = word();
        break;
      case 4:
      case 5:
      case 6:
        request.text = word() + " " + word();
        break;
      case 7:
        request.text = sample.surnames[next() % sample.surnames.size()];
        break;
      case 8:
        // Keeps the first 3 to 5 bytes of the accent-free word.
        request.text = WithoutAccents(word()).substr(0, 3 + next() % 3);
        break;
      default:
        request.text = word() + " " + word() + " " + word();
        break;
    }
    // Gives a category from 1 to the number of categories. The extra draw happens only when the
    // condition holds, which shifts every later value.
    if (next() % 4 == 0) request.category = 1 + next() % sample.categories.size();
    // An offset of 20, 40, 60, 80 or 100 occurs for one query in eight; otherwise the offset is 0.
    request.offset = next() % 8 == 0 ? 20 * (1 + next() % 5) : 0;
    queries.push_back(request);
  }
  return queries;
}

}  // namespace shelvex::bench
