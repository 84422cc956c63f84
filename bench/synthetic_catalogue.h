#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shelvex::bench {

// A made-up library of `items` books, written as the client writes an upload's files: library.xml
// (through the client's own packet writer, text in windows-1252), cat.txt, the four field lists,
// library.lab and db_upl.ini. Words come from a vocabulary of some thousands of made-up words (a
// few with accents) drawn with a skew, as words of real titles are, so that some are common and
// most are rare. The same seed gives the same library.
struct SyntheticCatalogue {
  std::int64_t items = 0;
  std::vector<std::string> vocabulary;  // UTF-8, most frequent first
  std::vector<std::string> surnames;
  std::vector<std::string> categories;
};

SyntheticCatalogue WriteSyntheticCatalogue(const std::filesystem::path& folder, std::int64_t items,
                                           std::uint32_t seed = 20240517);

// A search a patron might make of such a catalogue: one to three words drawn with the
// vocabulary's skew, a surname, or the first letters of a word typed without its accents; a
// quarter of them in a category (1-based, as in cat.txt), an eighth of them on a later page.
struct SyntheticSearch {
  std::string text;  // UTF-8, words separated by blanks
  std::optional<std::int64_t> category;
  std::size_t offset = 0;  // the first item of the page asked for, a multiple of 20
};
std::vector<SyntheticSearch> MakeSearches(const SyntheticCatalogue& catalogue, std::size_t count);

}  // namespace shelvex::bench
