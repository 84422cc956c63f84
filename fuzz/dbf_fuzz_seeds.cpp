// Writes the seed corpus of dbf_reader_fuzzer into a folder: every real-world table (trimmed to a
// few records) with its memo file, every table of the other writers' collection when its folder is
// given (likewise), and a small table of every family and field kind written by the test writer.
//
// Usage: dbf_fuzz_seeds CORPUS_FOLDER REALWORLD_FIXTURE_FOLDER [OTHER_WRITERS_FOLDER]

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/dbf_writer.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes. A file that cannot be opened yields an empty string.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps the header and the first `records` records, so that seeds stay small and fuzzing fast.
std::string Trim(std::string table, std::uint32_t records) {
  // The header fields read here are a record count at bytes 4 to 7, the header length at 8 to 9
  // and the record length at 10 to 11, all little-endian. Anything shorter than 12 bytes is
  // returned unchanged.
  if (table.size() < 12) return table;
  const auto byte = [&](int i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(table[i]));
  };
  const std::uint32_t count = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
  const std::uint32_t header = byte(8) | byte(9) << 8;
  const std::uint32_t length = byte(10) | byte(11) << 8;
  // A table that already holds no more records than asked is returned as it is, with no byte
  // appended.
  if (count <= records) return table;
  // The record count is rewritten first, then the data is cut. With a header of 97 bytes, records
  // of 20 bytes and 4 kept records, the table is cut to 97 + 4 × 20 = 177 bytes, and one byte is
  // appended after it.
  for (int i = 0; i < 4; ++i) table[4 + i] = static_cast<char>((records >> (8 * i)) & 0xFF);
  table.resize(std::min<std::size_t>(table.size(), header + std::size_t{records} * length));
  return table + "\x1A";
}

// A seed is the table's length as 4 little-endian bytes, then the table, then the memo bytes. A
// 177-byte table starts with B1 00 00 00.
void WriteSeed(const fs::path& path, const std::string& table, const std::string& memo) {
  std::string seed(4, '\0');
  for (int i = 0; i < 4; ++i) seed[i] = static_cast<char>((table.size() >> (8 * i)) & 0xFF);
  seed += table;
  seed += memo;
  std::ofstream(path, std::ios::binary) << seed;
}

// Writes a three-record table of the given flavor into `work`. Each value depends on the record
// number r: text "text r", numbers r × 12.5 − 3 (−3, 9.5, 22), dates 15 to 17 March 2011, integers
// r − 1, and so on. The seed then goes into the corpus folder under `name`.
void WriteFamily(const fs::path& work, shelvex::test_support::DbfFlavor flavor,
                 const std::string& name, std::vector<shelvex::test_support::DbfFieldSpec> fields,
                 std::uint8_t driver) {
  const fs::path table = work / (name + ".dbf");
  {
    shelvex::test_support::DbfWriter writer(table, flavor, fields,
                                            {.language_driver = driver, .driver_name = "DB850US0"});
    for (int r = 0; r < 3; ++r) {
      for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
        const shelvex::test_support::DbfFieldSpec& f = fields[i];
        switch (f.type) {
          case 'C':
          case 'V':
          case 'Q':
            writer.Text(i, "text " + std::to_string(r));
            break;
          case 'N':
          case 'F':
            writer.Number(i, r * 12.5 - 3);
            break;
          case 'D':
            writer.Date(i, 2011, 3, 15 + r);
            break;
          case 'L':
            writer.Logical(i, r % 2 == 0);
            break;
          case 'M':
          case 'G':
          case 'P':
          case 'W':
            writer.Memo(i, "memo value " + std::to_string(r));
            break;
          // For Visual FoxPro a 'B' field takes a number; in the other flavors it takes a memo of
          // two bytes.
          case 'B':
            flavor == shelvex::test_support::DbfFlavor::kVisualFoxPro ? writer.Number(i, 1.5)
                                                                      : writer.Memo(i, "\x01\x02");
            break;
          case 'I':
          case '+':
            writer.Integer(i, r - 1);
            break;
          case 'O':
          case 'Y':
            writer.Number(i, -2.25 * r);
            break;
          case 'T':
          case '@':
            writer.DateTime(i, 2020, 1, 2, 3, 4, 5, 6 * r);
            break;
          default:
            break;
        }
        // Fields with bit 0x02 set in their flags get a null in the second record, written over
        // the value just set.
        if ((f.flags & 0x02) != 0 && r == 1) writer.Null(i);
      }
      // Only the last record is ended with true.
      writer.EndRecord(r == 2);
    }
    writer.Finish();
    // An empty memo path means the table has no memo file, and the seed then carries no memo
    // bytes.
    const fs::path memo = writer.memo_path();
    WriteSeed(work.parent_path() / name, Read(table), memo.empty() ? std::string() : Read(memo));
  }
}

// Every table that MANIFEST.tsv of `folder` lists, with the start of its memo file when there is
// one beside it.
void WriteOtherWriters(const fs::path& corpus, const fs::path& folder) {
  // The number of memo bytes kept per table.
  constexpr std::size_t kMemoBytes = 32 * 1024;
  std::ifstream manifest(folder / "MANIFEST.tsv");
  std::string line;
  // The manifest's first line is skipped. Each further line names a table, relative to `folder`,
  // in its first tab-separated column. A line without a tab is taken whole.
  std::getline(manifest, line);
  // n counts the manifest lines after the first, so the seeds are named other_0, other_1 and so
  // on. A missing manifest writes nothing.
  for (int n = 0; std::getline(manifest, line); ++n) {
    const fs::path table = folder / line.substr(0, line.find('\t'));
    std::string memo;
    // A memo file matches by stem and by a .dbt or .fpt extension in any case. If several match,
    // the last one the directory listing gives wins.
    for (const auto& entry : fs::directory_iterator(table.parent_path())) {
      std::string extension = entry.path().extension().string();
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (entry.path().stem() == table.stem() && (extension == ".dbt" || extension == ".fpt"))
        memo = Read(entry.path()).substr(0, kMemoBytes);
    }
    WriteSeed(corpus / ("other_" + std::to_string(n)), Trim(Read(table), 4), memo);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Only two or three arguments are accepted; anything else prints the usage and exits with 2.
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: dbf_fuzz_seeds CORPUS_FOLDER REALWORLD_FIXTURE_FOLDER "
                 "[OTHER_WRITERS_FOLDER]\n";
    return 2;
  }
  const fs::path corpus = argv[1];
  const fs::path fixtures = argv[2];
  // Family tables are built in this scratch folder inside the corpus, which is removed at the end.
  const fs::path work = corpus / "work";
  fs::create_directories(work);

  // Each fixture stem is paired with its memo file name. An empty name means the table has none.
  const std::pair<const char*, const char*> real_world[] = {{"dbase_03", ""},
                                                            {"dbase_83", "dbase_83.dbt"},
                                                            {"dbase_8b", "dbase_8b.dbt"},
                                                            {"dbase_30", "dbase_30.fpt"},
                                                            {"dbase_f5", "dbase_f5.fpt"}};
  for (const auto& [stem, memo] : real_world) {
    // Each real-world table is trimmed to its first four records.
    const std::string table = Trim(Read(fixtures / (std::string(stem) + ".dbf")), 4);
    WriteSeed(corpus / (std::string("realworld_") + stem), table,
              *memo ? Read(fixtures / memo) : std::string());
  }

  WriteFamily(
      work, shelvex::test_support::DbfFlavor::kDbase3, "dbase3",
      {{"TITLE", 'C', 12}, {"PRICE", 'N', 8, 2}, {"ADDED", 'D'}, {"LOANED", 'L'}, {"NOTE", 'M'}},
      0x01);
  WriteFamily(
      work, shelvex::test_support::DbfFlavor::kDbase4, "dbase4",
      {{"TITLE", 'C', 12}, {"RATE", 'F', 20, 18}, {"NOTE", 'M'}, {"BIN", 'B'}, {"OLE", 'G'}}, 0x02);
  WriteFamily(work, shelvex::test_support::DbfFlavor::kDbase7, "dbase7",
              {{"ID", '+', -1, 0, 0, true},
               {"COUNT", 'I'},
               {"RATE", 'O'},
               {"STAMP", '@'},
               {"TITLE", 'C', 10, 0, 0, true},
               {"NOTE", 'M'}},
              0x00);
  WriteFamily(work, shelvex::test_support::DbfFlavor::kFoxPro2, "foxpro2",
              {{"TITLE", 'C', 12}, {"NOTE", 'M'}, {"PIC", 'P'}}, 0x03);
  WriteFamily(work, shelvex::test_support::DbfFlavor::kVisualFoxPro, "vfp",
              {{"ID", 'I', -1, 0, 0x0C},
               {"TITLE", 'C', 12, 0, 0x02},
               {"NAME", 'V', 10, 0, 0x02},
               {"RAW", 'Q', 6},
               {"PRICE", 'Y'},
               {"RATE", 'B', -1, 2},
               {"WHEN", 'T'},
               {"NOTE", 'M', -1, 0, 0x02},
               {"BLOB", 'W'}},
              0xC8);
  // Letters of other families, as other programs put them into dBase III tables.
  WriteFamily(work, shelvex::test_support::DbfFlavor::kDbase3, "foreign",
              {{"PRICE", 'Y'}, {"WHEN", 'T'}, {"N", 'I'}, {"DAY", 'D', 10}}, 0x00);
  // The other writers' collection is added only when its folder is given.
  if (argc == 4) WriteOtherWriters(corpus, argv[3]);
  fs::remove_all(work);
  return 0;
}
