/*
 * Makes the demonstration library's books, drawing titles, authors, categories, publishers, years,
 * ISBNs, page counts, shelf marks, summaries and store links from fixed word lists. Each
 * MakeDemoBooks call creates one DemoNumbers generator with a fixed seed, and every field draws
 * from it in a fixed order. So the same count always gives the same books, and a smaller count
 * gives exactly the first books of a larger one. DemoCategories hands out the category list the
 * books draw from, which the cover writer also uses to pick each cover's colour.
 */
#include <array>
#include <cstdint>

#include "server/demo/demo_library.h"
#include "server/demo/demo_numbers.h"

namespace shelvex::host::demo {

namespace {

// A book takes list[Next() % size], so the order of these lists is part of the output. Reordering,
// adding or removing an entry changes which words books get, but not how many numbers each book
// uses. Entries hold UTF-8, some of it beyond ASCII, and windows-1252 must be able to hold each
// one when the upload is written.
constexpr std::array kAdjectives = {
    "Silent",  "Hidden", "Northern", "Golden", "Forgotten", "Amber",  "Winter", "Distant",
    "Painted", "Quiet",  "Burning",  "Lost",   "Evening",   "Copper", "Velvet", "Wild"};
constexpr std::array kNouns = {"Harbour", "Orchard", "Lantern", "River",  "Garden",   "Island",
                               "Bridge",  "Meadow",  "Tower",   "Letter", "Voyage",   "Forest",
                               "Kingdom", "Window",  "Compass", "Clock",  "Mountain", "Library"};
constexpr std::array kPlaces = {"Oakhill",     "the Marsh", "Saint Elmo", "the Valley",
                                "Brightwater", "the Coast", "Linden Row", "the North",
                                "Café Rouge",  "Zürich"};
constexpr std::array kFirstNames = {"Ada",   "Bruno", "Clara", "Dmitri", "Elena", "Farid",
                                    "Greta", "Hugo",  "Ines",  "Jonas",  "Kaito", "Léa",
                                    "Malik", "Nora",  "Oskar", "Priya",  "Ruth",  "Zoë"};
constexpr std::array kSurnames = {"Alder",   "Brennan",   "Castell", "Dufresne", "Ellery",
                                  "Fenwick", "Garland",   "Hollis",  "Iwasaki",  "Jessop",
                                  "Kovács",  "Lindqvist", "Moreau",  "Nakamura", "Okafor",
                                  "Pell",    "Quint",     "Renard"};
constexpr std::array kPublishers = {"Harrow & Lane",    "Bellwether Press", "Quillstone",
                                    "North Road Books", "Tidewater",        "Oakhill Local Press"};
constexpr std::array kThemes = {"friendship", "a long journey home", "an old family secret",
                                "the sea",    "a small town",        "courage",
                                "music",      "the stars",           "a lost map",
                                "winter",     "a stolen painting",   "growing up"};

const std::vector<std::string> kCategories = {"Fiction",   "Mystery", "Science", "History",
                                              "Children",  "Poetry",  "Travel",  "Art",
                                              "Biography", "Cookery", "Nature",  "Music"};

// Appends the EAN-13 check digit: digits at even positions weigh 1 and odd ones 3, and the check
// digit brings the sum up to a multiple of ten. For 978100000000 the sum is 9 + 21 + 8 + 3 = 41,
// so the digit is (10 - 1) % 10 = 9, giving 9781000000009. A sum ending in 0 gives 0 through the
// final % 10. The weights assume exactly twelve digits, which the one caller here always supplies.
std::string Isbn13(std::uint64_t twelve_digits) {
  std::string digits = std::to_string(twelve_digits);
  int sum = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return digits + std::to_string((10 - sum % 10) % 10);
}

// Chooses one of four patterns with equal chance and then draws two words, so every title uses
// exactly three numbers from the generator. The third pattern makes a plural by adding s, as in
// Silent Harbours.
std::string Title(DemoNumbers& n) {
  switch (n.Below(4)) {
    case 0:
      return "The " + n.Pick(kAdjectives) + " " + n.Pick(kNouns);
    case 1:
      return "The " + n.Pick(kNouns) + " of " + n.Pick(kPlaces);
    case 2:
      return n.Pick(kAdjectives) + " " + n.Pick(kNouns) + "s";
    default:
      return "A " + n.Pick(kNouns) + " in " + n.Pick(kPlaces);
  }
}

}  // namespace

const std::vector<std::string>& DemoCategories() { return kCategories; }

std::vector<DemoBook> MakeDemoBooks(int count) {
  // The whole book list depends on this seed: another seed gives different books for the same
  // count.
  DemoNumbers n(0x0a4b1e11);
  std::vector<DemoBook> books;
  books.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    DemoBook book;
    // Ids run from 1001, so 3,000 books get 1001 to 4000.
    book.id = 1001 + i;
    book.title = Title(n);
    // Kept apart because the shelf mark below reuses its first letters.
    const std::string surname = n.Pick(kSurnames);
    book.author = surname + ", " + n.Pick(kFirstNames);
    book.category = kCategories[n.Next() % kCategories.size()];
    book.publisher = n.Pick(kPublishers);
    // Below(75) gives 0 to 74, so years run from 1950 to 2024.
    book.year = 1950 + n.Below(75);
    // Adding Next() % 800000000 to 978100000000 keeps the number between 978100000000 and
    // 978899999999. So every ISBN starts with 978, and Isbn13 always gets twelve digits.
    book.isbn = Isbn13(978000000000ull + 100000000ull + n.Next() % 800000000u);
    // Gives 64 to 663 pages.
    book.pages = 64 + n.Below(600);
    // Takes the first three bytes of the category and the surname: Mystery and Fenwick give Mys
    // Fen.
    book.shelf = book.category.substr(0, 3) + " " + surname.substr(0, 3);
    // Poetry books are called a collection. The two themes are separate draws and can be the same.
    book.summary = "A " + std::string(book.category == "Poetry" ? "collection" : "book") +
                   " about " + n.Pick(kThemes) + " and " + n.Pick(kThemes) + ", set in " +
                   n.Pick(kPlaces) + ".";
    // About one book in three gets a second summary line, joined with a line break.
    if (n.Below(3) == 0) book.summary += "\nWinner of the Oakhill Readers' Prize.";
    book.store_link = "https://books.example.org/isbn/" + book.isbn;
    // Most books have a cover; the others show the placeholder, as a real catalogue would.
    book.has_cover = n.Below(10) != 0;
    books.push_back(std::move(book));
  }
  return books;
}

}  // namespace shelvex::host::demo
