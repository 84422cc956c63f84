// Damaged, missing and odd files: each gives a message that names the file and the fault, never a
// crash.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "dbf/dbf_table.h"
#include "platform/error.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/temp_folder.h"

namespace shelvex::dbf {
namespace {

namespace fs = std::filesystem;

// books.dbf: TITLE C(10), NOTE memo; one record with a memo. The memo pointer of record 1 is at 108
// (header 97 + deletion flag + TITLE) in dBase and FoxPro 2 tables.
constexpr std::uint64_t kMemoPointer = 97 + 1 + 10;

// Writes one record with TITLE "Salt" and the NOTE memo "a note". The flavor sets the header
// layout and which memo file appears beside the table: the cases below treat it as books.dbt for
// dBase III and IV and as books.fpt for FoxPro 2.
void WriteBooks(const fs::path& folder, test_support::DbfFlavor flavor) {
  test_support::DbfWriter writer(folder / "books.dbf", flavor, {{"TITLE", 'C', 10}, {"NOTE", 'M'}});
  writer.Text(0, "Salt").Memo(1, "a note").EndRecord();
}

// Two bytes, low byte first, the order in which the header keeps its lengths: 32 gives "\x20\x00"
// and 0xFFFF gives "\xFF\xFF".
std::string Le16(unsigned value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// Opens books.dbf and reads every value of every record; the message of the Error that comes out,
// or "".
std::string ReadError(const fs::path& folder) {
  // Opening the table is not enough: faults inside a record or a memo file, such as a bad memo
  // pointer, are only reached by fetching each value.
  try {
    DbfTable table(folder, "books.dbf");
    while (table.Next()) {
      // The value is discarded; the call is made only for the Error it may throw.
      for (std::size_t i = 0; i < table.fields().size(); ++i) table.Value(i);
    }
  } catch (const Error& error) {
    // Only Error is caught, so a crash or any other exception still fails the test instead of
    // being turned into a message.
    return error.what();
  }
  return "";
}

// One damaged folder and the exact message it must give; the label also names the instantiated
// test.
struct DamageCase {
  const char* label;
  // Runs in a fresh, empty temporary folder; a make that does nothing leaves no table at all.
  std::function<void(const fs::path&)> make;
  std::string message;  // the whole message; "{folder}" stands for the data folder
};

// Lets gtest print a failing case by its label rather than by the raw bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.label; }

// Offsets follow the dBase header: byte 4 holds the record count, bytes 8–9 the header length,
// bytes 10–11 the record length, and the 32-byte field descriptors start at byte 32. books.dbf has
// a 97-byte header (32 + 2 × 32 + 1) and a 21-byte record (1 + 10 + 10).
const DamageCase kDamageCases[] = {
    {"MissingTable", [](const fs::path&) {},
     "books.dbf: the table file does not exist in {folder}"},
    {"EmptyFile", [](const fs::path& f) { test_support::WriteAll(f / "books.dbf", ""); },
     "books.dbf: the file is empty"},
    {"Folder", [](const fs::path& f) { fs::create_directory(f / "books.dbf"); },
     "books.dbf: is a folder, not a file"},
    {"CutInHeader",
     [](const fs::path& f) {
       WriteBooks(f, test_support::DbfFlavor::kDbase3);
       // At 20 bytes the file cannot hold even the fixed 32-byte part of the header.
       fs::resize_file(f / "books.dbf", 20);
     },
     "books.dbf: the file is too short for a table header (20 bytes)"},
    {"NotATable",
     [](const fs::path& f) { test_support::WriteAll(f / "books.dbf", std::string(64, 'h')); },
     "books.dbf: this is not a dBase table (version byte 0x68)"},
    {"HeaderLongerThanFile",
     [](const fs::path& f) {
       WriteBooks(f, test_support::DbfFlavor::kDbase3);
       // The file is 119 bytes: the 97-byte header, one 21-byte record and one more byte.
       test_support::PatchFile(f / "books.dbf", 8, Le16(0xFFFF));
     },
     "books.dbf: the header claims 65535 bytes but the file holds only 119"},
    {"HeaderTooShortForFields",
     [](const fs::path& f) {
       WriteBooks(f, test_support::DbfFlavor::kDbase3);
       // A header length of 32 covers only the fixed part and leaves nothing for descriptors.
       test_support::PatchFile(f / "books.dbf", 8, Le16(32));
     },
     "books.dbf: the header length 32 leaves no room for field descriptors"},
    {"DescriptorsPastHeader",
     [](const fs::path& f) {
       WriteBooks(f, test_support::DbfFlavor::kDbase3);
       // A length of 40 leaves 8 bytes after the fixed part, too few for the first 32-byte
       // descriptor; this differs from the case above, where no room is left at all.
       test_support::PatchFile(f / "books.dbf", 8, Le16(40));
     },
     "books.dbf: the field descriptors run past the end of the header"},
    {"RecordLengthZero",
     [](const fs::path& f) {
       WriteBooks(f, test_support::DbfFlavor::kDbase3);
       test_support::PatchFile(f / "books.dbf", 10, Le16(0));
     },
     "books.dbf: the record length is 0"},
    {"RecordShorterThanFields",
     [](const fs::path& f) {
       WriteBooks(f, test_support::DbfFlavor::kDbase3);
       test_support::PatchFile(f / "books.dbf", 10, Le16(3));
       // Two records claimed: the file's size no longer bears out records of the fields' length.
       test_support::PatchFile(f / "books.dbf", 4, "\x02");
     },
     "books.dbf: the fields need 21 bytes but a record holds only 3"},
    {"NoFields",
     [](const fs::path& f) {
       WriteBooks(f, test_support::DbfFlavor::kDbase3);
       // 0x0D ends the descriptor list, so writing it where the first descriptor starts leaves the
       // table with no fields.
       test_support::PatchFile(f / "books.dbf", 32, "\x0D");
     },
     "books.dbf: the table has no fields"},
    {"DateOfWrongLength",
     [](const fs::path& f) {
       {
         // The inner scope closes the writer, which has no records, before the file is patched.
         test_support::DbfWriter writer(f / "books.dbf", test_support::DbfFlavor::kDbase3,
                                        {{"ADDED", 'D'}});
       }
       // Byte 16 of the first descriptor is that field's length; a 'D' field may only be 8 or 10
       // bytes long.
       test_support::PatchFile(f / "books.dbf", 32 + 16, "\x05");
     },
     "books.dbf: field ADDED: a field of type 'D' must be 8 or 10 bytes long, not 5"},
    {"MemoFileMissing",
     [](const fs::path& f) {
       WriteBooks(f, test_support::DbfFlavor::kDbase3);
       fs::remove(f / "books.dbt");
     },
     "books.dbf: its memo file books.dbt is missing"},
    {"MemoFileEmpty",
     [](const fs::path& f) {
       WriteBooks(f, test_support::DbfFlavor::kDbase3);
       // The message names the memo file, not the table.
       fs::resize_file(f / "books.dbt", 0);
     },
     "books.dbt: the memo file is empty"},
    {"MemoPointerPastEnd",
     [](const fs::path& f) {
       WriteBooks(f, test_support::DbfFlavor::kDbase3);
       // The ten bytes of NOTE's pointer in record 1 now read as block 812, far beyond the small
       // memo file.
       test_support::PatchFile(f / "books.dbf", kMemoPointer, "       812");
     },
     "books.dbt: memo block 812 lies past the end of the file"},
    {"MemoPointerFarPastEnd",
     [](const fs::path& f) {
       WriteBooks(f, test_support::DbfFlavor::kDbase4);
       // The largest 32-bit block number; multiplied by any block size it passes 32 bits, and the
       // case expects "past the end" rather than a wrapped offset that lands inside the file.
       test_support::PatchFile(f / "books.dbf", kMemoPointer, "4294967295");
     },
     "books.dbt: memo block 4294967295 lies past the end of the file"},
    {"MemoPointerNotANumber",
     [](const fs::path& f) {
       WriteBooks(f, test_support::DbfFlavor::kDbase3);
       // The literal is split because "\x01ab" would be read as a single hex escape. The message
       // prints the 0x01 byte as '?'.
       test_support::PatchFile(f / "books.dbf", kMemoPointer,
                               "      1\x01"
                               "ab");
     },
     "books.dbf: record 1, field NOTE: the memo block number \"      1?ab\" is not a number"},
    {"MemoValueRunsPastEnd",
     [](const fs::path& f) {
       WriteBooks(f, test_support::DbfFlavor::kDbase4);
       // Block 1 starts at byte 512 here. Bytes 4–7 of its block header hold the length, patched
       // to 0x00010000, which is 65536 and more than the file holds.
       test_support::PatchFile(f / "books.dbt", 512 + 4, std::string("\x00\x00\x01\x00", 4));
     },
     "books.dbt: memo block 1 runs past the end of the file"},
    {"MemoBlockHeaderDamaged",
     [](const fs::path& f) {
       WriteBooks(f, test_support::DbfFlavor::kDbase4);
       // A length of 3 is less than the 8 bytes of the block header that the length includes, so
       // the header itself is reported as damaged.
       test_support::PatchFile(f / "books.dbt", 512 + 4, std::string("\x03\x00\x00\x00", 4));
     },
     "books.dbt: memo block 1 has a damaged block header"},
    {"FoxProBlockSizeZero",
     [](const fs::path& f) {
       WriteBooks(f, test_support::DbfFlavor::kFoxPro2);
       // Bytes 6–7 of the .fpt header give the block size; zeroing both bytes gives 0 in either
       // byte order.
       test_support::PatchFile(f / "books.fpt", 6, std::string("\x00\x00", 2));
     },
     "books.fpt: the memo file header gives a block size of 0"},
    {"FoxProPointerInsideHeader",
     [](const fs::path& f) {
       WriteBooks(f, test_support::DbfFlavor::kFoxPro2);
       // The FoxPro memo header fills the first 512 bytes. The next case puts the first memo at
       // block 8, so blocks are 64 bytes here and block 3 starts at byte 192, inside the header.
       test_support::PatchFile(f / "books.dbf", kMemoPointer, "         3");
     },
     "books.fpt: memo block 3 lies inside the memo file header"},
    {"FoxProMemoCutShort",
     [](const fs::path& f) {
       {
         test_support::DbfWriter writer(f / "books.dbf", test_support::DbfFlavor::kFoxPro2,
                                        {{"TITLE", 'C', 10}, {"NOTE", 'M'}});
         // The 200-byte memo goes to block 8, at byte 512.
         writer.Memo(1, std::string(200, 'x')).EndRecord();
       }
       // Cutting the file to 612 bytes leaves 100 bytes of the block, fewer than the 200 bytes of
       // text.
       fs::resize_file(f / "books.fpt", 512 + 100);
     },
     "books.fpt: memo block 8 runs past the end of the file"},
    {"VisualFoxProNullFlagsTooShort",
     [](const fs::path& f) {
       std::vector<test_support::DbfFieldSpec> fields;
       // Flag 0x02 makes each field nullable, so nine fields need 9 null bits, which is two bytes
       // of _NullFlags.
       for (int i = 0; i < 9; ++i) fields.push_back({"F" + std::to_string(i), 'C', 1, 0, 0x02});
       {
         test_support::DbfWriter writer(f / "books.dbf", test_support::DbfFlavor::kVisualFoxPro,
                                        fields);
       }
       // The descriptor that follows the nine is the _NullFlags one; its length byte (offset 16)
       // is cut to 1, which holds only 8 bits.
       test_support::PatchFile(f / "books.dbf", 32 + 9 * 32 + 16, "\x01");
     },
     "books.dbf: the _NullFlags field has 8 bits but the fields need 9"},
};

class DamagedTable : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedTable, GivesAMessageNamingTheFileAndTheFault) {
  const DamageCase& c = GetParam();
  test_support::TempFolder folder;
  c.make(folder.path());
  std::string expected = c.message;
  const std::size_t at = expected.find("{folder}");
  // 8 is the length of "{folder}". Only the first occurrence is replaced, which is all any message
  // here holds.
  if (at != std::string::npos) expected.replace(at, 8, folder.path().string());
  EXPECT_EQ(ReadError(folder.path()), expected);
}

// Each label becomes a test name, so labels must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, DamagedTable, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The baseline for the damage cases: each message above comes from its patch and not from the
// writer.
TEST(DamagedTable, UndamagedBooksReadWithoutError) {
  // The cases above damage these tables; undamaged they read.
  for (test_support::DbfFlavor flavor :
       {test_support::DbfFlavor::kDbase3, test_support::DbfFlavor::kDbase4,
        test_support::DbfFlavor::kFoxPro2}) {
    // A fresh folder for each flavor, so the .dbt and .fpt files of different flavors never sit
    // side by side.
    test_support::TempFolder folder;
    WriteBooks(folder.path(), flavor);
    EXPECT_EQ(ReadError(folder.path()), "");
  }
}

TEST(DamagedTable, EmptyTableNameIsRefused) {
  test_support::TempFolder folder;
  try {
    DbfTable table(folder.path(), "");
    FAIL() << "opened a table without a name";
  } catch (const Error& error) {
    // Expected as given: this message names no file, because there is no name to give.
    EXPECT_STREQ(error.what(), "Missing TableName property");
  }
}

TEST(DamagedTable, OtherDriverTypesAreRefused) {
  test_support::TempFolder folder;
  WriteBooks(folder.path(), test_support::DbfFlavor::kDbase3);
  // The content is still an undamaged dBase III table; only the extension changes, and the
  // extension alone leads to the refusal naming PARADOX.
  fs::rename(folder / "books.dbf", folder / "books.db");
  try {
    DbfTable table(folder.path(), "books.db");
    FAIL() << "opened a Paradox table";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "books.db: only dBase tables can be read, not driver type PARADOX");
  }
}

}  // namespace
}  // namespace shelvex::dbf
