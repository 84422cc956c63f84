/*
 * Writes a small fictional library as dBase III tables in a data folder: books, loans (bookz),
 * reservations (bookr), members under a name the caller picks, and fines. Each table gets a .lab
 * file listing its field names, and two .def files link book to the members table and members to
 * fines. One Numbers generator with a fixed starting state is passed through every table in turn,
 * so the same size always gives the same values. Changing one table's count shifts the values in
 * every later table. Loans, reservations and fines draw IDs within size.books and size.members, so
 * they refer to rows that exist.
 */
#include "tests/support/sample_library.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/dbf_writer.h"
#include "tests/support/definition_writer.h"
#include "tests/support/temp_folder.h"

namespace shelvex::test_support {

namespace {

namespace fs = std::filesystem;

constexpr std::array kWords = {"River",   "Garden",   "Winter",   "Harbour", "Silent", "Copper",
                               "Letters", "Orchard",  "Northern", "Lantern", "Stone",  "Summer",
                               "Journey", "Island",   "Shadow",   "Meadow",  "Falcon", "Thread",
                               "Evening", "Mountain", "Secret",   "Glass",   "Autumn", "Bridge"};
constexpr std::array kSurnames = {"Alder",   "Brook",  "Carver", "Dunmore", "Ellery", "Fenwick",
                                  "Garland", "Hollis", "Ingram", "Jessop",  "Kettle", "Lowell"};
constexpr std::array kFirstNames = {"Ada",   "Ben",  "Clara", "Dev", "Elin", "Finn",
                                    "Greta", "Hugo", "Iris",  "Jon", "Kira", "Leo"};
constexpr std::array kCategories = {"Fiction", "History", "Science", "Children",
                                    "Poetry",  "Travel",  "Art",     "Biography"};
constexpr std::array kPublishers = {"Harrow & Lane", "Bellwether Press", "Quillstone",
                                    "North Road Books", "Tidewater"};

// A small deterministic generator, so the same sizes always give the same files.
class Numbers final {
 public:
  std::uint32_t Next() {
    // Each call advances a 64-bit linear congruential state and returns its top 31 bits (the shift
    // drops 33), so results are below 2^31.
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  template <typename List>
  const char* Pick(const List& list) {
    // The index is Next() modulo the list's length, so the list must not be empty.
    return list[Next() % list.size()];
  }
  // limit must be positive; for example, Below(3) gives 0, 1 or 2.
  int Below(int limit) { return static_cast<int>(Next() % static_cast<std::uint32_t>(limit)); }

 private:
  std::uint64_t state_ = 0x5eed;
};

void WriteLabels(const fs::path& path, const std::vector<DbfFieldSpec>& fields) {
  std::string text;
  // One field name per CRLF-ended line, in field order.
  for (const DbfFieldSpec& field : fields) text += field.name + "\r\n";
  WriteAll(path, text);
}

template <typename Fill>
void WriteTable(const fs::path& folder, const std::string& stem,
                const std::vector<DbfFieldSpec>& fields, int records, Numbers& numbers, Fill fill) {
  DbfWriter writer(folder / (stem + ".dbf"), DbfFlavor::kDbase3, fields);
  for (int record = 0; record < records; ++record) {
    // fill sets the record's fields; EndRecord closes each record, and Finish runs once after the
    // last one.
    fill(writer, record, numbers);
    writer.EndRecord();
  }
  writer.Finish();
  WriteLabels(folder / (stem + ".lab"), fields);
}

void FillBook(DbfWriter& row, int record, Numbers& n) {
  std::string title = std::string("The ") + n.Pick(kWords) + " " + n.Pick(kWords);
  // About one title in three gets a third word.
  if (n.Below(3) == 0) title += std::string(" of ") + n.Pick(kWords);
  row.Integer(0, record + 1)
      .Text(1, title)
      .Text(2, std::string(n.Pick(kSurnames)) + ", " + n.Pick(kFirstNames))
      .Text(3, n.Pick(kCategories))
      .Text(4, n.Pick(kPublishers))
      .Integer(5, 1950 + n.Below(75))
      .Text(6, "978" + std::to_string(1000000000 + n.Next() % 900000000))
      .Date(7, 1990 + n.Below(35), 1 + n.Below(12), 1 + n.Below(28));
}

// A few sentences made of the word lists, about 300 bytes.
std::string Notes(Numbers& n) {
  std::string notes;
  // Whole sentences are added until there are at least 280 bytes, so the last one overshoots by a
  // varying amount.
  while (notes.size() < 280) {
    notes += std::string("A ") + n.Pick(kWords) + " tale of " + n.Pick(kWords) + " and " +
             n.Pick(kWords) + ", told by " + n.Pick(kFirstNames) + " " + n.Pick(kSurnames) +
             ".\r\n";
  }
  return notes;
}

// Loans, reservations and fines name books and members of the library by their IDs.
void FillLoan(DbfWriter& row, int record, Numbers& n, const SampleLibrarySize& size) {
  const int month = 1 + n.Below(12);
  // Days 1 to 14 keep the due date, day + 14, at most 28 and so in the same month. Loans 0, 5, 10
  // and so on are marked renewed.
  const int day = 1 + n.Below(14);
  // IDs 1 to size.books match the book IDs, which are record + 1.
  row.Integer(0, 1 + n.Below(size.books))
      .Integer(1, 1 + n.Below(size.members))
      .Date(2, 2024, month, day)
      .Date(3, 2024, month, day + 14)
      .Logical(4, record % 5 == 0);
}

void FillReservation(DbfWriter& row, Numbers& n, const SampleLibrarySize& size) {
  row.Integer(0, 1 + n.Below(size.books))
      .Integer(1, 1 + n.Below(size.members))
      .Date(2, 2024, 1 + n.Below(12), 1 + n.Below(28));
}

void FillMember(DbfWriter& row, int record, Numbers& n) {
  const std::string first = n.Pick(kFirstNames);
  const std::string last = n.Pick(kSurnames);
  row.Integer(0, record + 1)
      .Text(1, first + " " + last)
      .Text(2, std::to_string(1 + n.Below(200)) + " " + n.Pick(kWords) + " Street")
      .Text(3, "555-" + std::to_string(1000 + n.Below(9000)))
      .Text(4, first + "." + last + "@example.org");
}

void FillFine(DbfWriter& row, Numbers& n, const SampleLibrarySize& size) {
  // (5 to 204) / 4 gives amounts from 1.25 to 51.00 in quarter steps, which fit N 8,2.
  row.Integer(0, 1 + n.Below(size.members))
      .Number(1, (5 + n.Below(200)) / 4.0)
      .Text(2, n.Below(2) == 0 ? "Late return" : "Damaged cover");
}

}  // namespace

void WriteSampleLibrary(const fs::path& data_folder, const SampleLibrarySize& size) {
  fs::create_directories(data_folder);
  Numbers numbers;
  std::vector<DbfFieldSpec> book_fields{
      {"ID", 'N', 8},         {"TITLE", 'C', 60}, {"AUTHOR", 'C', 40}, {"CATEGORY", 'C', 20},
      {"PUBLISHER", 'C', 30}, {"YEAR", 'N', 4},   {"ISBN", 'C', 13},   {"ACQUIRED", 'D'}};
  // NOTES becomes field 8, after the eight fixed fields, which is the index Memo writes to below.
  if (size.notes_every > 0) book_fields.push_back({"NOTES", 'M'});
  WriteTable(data_folder, "book", book_fields, size.books, numbers,
             [&size](DbfWriter& row, int record, Numbers& n) {
               FillBook(row, record, n);
               // For example, notes_every 3 gives notes on records 0, 3, 6 and so on. Notes draws
               // numbers only for those records, so notes_every also changes the values of every
               // later row and table.
               if (size.notes_every > 0 && record % size.notes_every == 0) row.Memo(8, Notes(n));
             });
  WriteTable(data_folder, "bookz",
             {{"BOOK_ID", 'N', 8},
              {"MEMBER_ID", 'N', 6},
              {"OUT_DATE", 'D'},
              {"DUE_DATE", 'D'},
              {"RENEWED", 'L'}},
             size.loans, numbers,
             [&size](DbfWriter& row, int record, Numbers& n) { FillLoan(row, record, n, size); });
  WriteTable(data_folder, "bookr", {{"BOOK_ID", 'N', 8}, {"MEMBER_ID", 'N', 6}, {"PLACED", 'D'}},
             size.reservations, numbers,
             [&size](DbfWriter& row, int, Numbers& n) { FillReservation(row, n, size); });
  // The members table's stem is size.borrowers, which the .def entries below name as well.
  WriteTable(data_folder, size.borrowers,
             {{"ID", 'N', 6},
              {"NAME", 'C', 40},
              {"ADDRESS", 'C', 50},
              {"PHONE", 'C', 12},
              {"EMAIL", 'C', 50}},
             size.members, numbers, FillMember);
  WriteTable(data_folder, "fines",
             {{"MEMBER_ID", 'N', 6}, {"AMOUNT", 'N', 8, 2}, {"REASON", 'C', 30}}, size.fines,
             numbers, [&size](DbfWriter& row, int, Numbers& n) { FillFine(row, n, size); });

  DefinitionWriter book;
  book.AddField(0, layout::fstSimple, "");
  // Book field 0 gets the kind fstSimple, and field 1 gets fstLoan with the members table's file
  // name.
  book.AddField(1, layout::fstLoan, size.borrowers + ".dbf");
  book.Write(data_folder / "book.def");
  DefinitionWriter member;
  member.AddField(0, layout::fstSimple, "");
  // The master-detail entry joins three parts with byte 0x03: the fines file, ID and MEMBER_ID.
  // The fines' MEMBER_ID values are drawn from the member IDs 1 to size.members.
  member.AddField(2, layout::fstMasterDetail, "fines.dbf\x03ID\x03MEMBER_ID");
  member.Write(data_folder / (size.borrowers + ".def"));
}

}  // namespace shelvex::test_support
