// The corpus of real tables that about twenty other programs wrote (shared/fixtures/corpus, listed
// in its MANIFEST.tsv): every table exports or is refused for a reason that stands, and every value
// reads as Debian's python3-dbfread reads it, except where that reader is known to err.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/dbf_reader.h"
#include "export/table_export.h"
#include "platform/error.h"
#include "tests/support/temp_folder.h"

namespace shelvex::dbf {
namespace {

namespace fs = std::filesystem;

fs::path Corpus() { return fs::path(SHELVEX_FIXTURES_DIR) / "corpus"; }

// The tables below are named by their project and file name, whatever folders the project keeps
// them in (see CorpusName).

// The tables that cannot be read, with the message that says why.
const std::map<std::string, std::string> kRefused = {
    {"javadbf/books.dbf", "books.dbf: its memo file books.fpt is missing"},
    {"javadbf/student.dbf", "student.dbf: its memo file student.dbt is missing"},
    {"javadbf/dbase_7.dbf", "dbase_7.dbf: its memo file dbase_7.dbt is missing"},
    {"DBFFile/dbase_8b_missing_memo.dbf",
     "dbase_8b_missing_memo.dbf: its memo file dbase_8b_missing_memo.dbt is missing"},
    {"dbfread/no_memofile.dbf", "no_memofile.dbf: its memo file no_memofile.fpt is missing"},
    {"infused-dbf/dbase_83_missing_memo.dbf",
     "dbase_83_missing_memo.dbf: its memo file dbase_83_missing_memo.dbt is missing"},
    {"infused-dbf/dbase_8c.dbf", "dbase_8c.dbf: its memo file dbase_8c.dbt is missing"},
    {"javadbf/bug102.dbf", "bug102.dbt: memo block 1 lies past the end of the file"},
    // Its general field holds 1, 2, 3, blocks inside the memo file's header, where no value starts.
    {"php-xbase/vfp.dbf", "vfp.fpt: memo block 1 lies inside the memo file header"},
    {"javadbf/myfileafter-corrupted.dbf",
     "myfileafter-corrupted.dbf: the header length 705 leaves no room for the 263-byte backlink "
     "after the field descriptors"},
    {"mbostock-shapefile/empty.dbf", "empty.dbf: the table has no fields"},
    {"infused-dbf/polygon.dbf", "polygon.dbf: the table has no fields"},
};

// Where python3-dbfread reads other than the programs that wrote the table meant, so that its
// values cannot be compared: the whole table (field "") or one field.
struct OtherReaderFault {
  const char* table;
  const char* field;
  const char* why;
};
const OtherReaderFault kOtherReaderFaults[] = {
    {"dbase-rs/stations_with_deleted.dbf", "",
     "steps by the header's record length, one byte short of the fields, so every record shifts"},
    {"javadbf/wrong-exented-character-field.dbf", "",
     "takes a character field's decimals byte as its length's high byte although the plain "
     "lengths fill the record"},
    {"go-dbf/lessThanActualRecords.dbf", "", "reads records past the count in the header"},
    {"infused-dbf/mazovia.dbf", "", "stops at a record whose first byte is zero"},
    {"javadbf/numbers2.dbf", "DOUBLE2",
     "reads a dBase 7 double as a little-endian one (and this writer stores negative ones with "
     "only the sign bit flipped)"},
};

// python3-dbfread's view of each table: one line "= path", then "! error" when it cannot read the
// table, or one line per live record with a token per field: "-" none, "?" unreadable, "Nx"
// number, "Dn" day count, "Tn" milliseconds (both from 1 January of year 1 as day 1), "L0"/"L1",
// "Shex" the bytes of text or a memo. Text is taken as Latin-1, so its bytes come back as stored.
constexpr char kDumpScript[] = R"(import sys, datetime, decimal
from dbfread import DBF, FieldParser
class Parser(FieldParser):
    def parse(self, field, data):
        try:
            return FieldParser.parse(self, field, data)
        except Exception:
            return Ellipsis
def token(v):
    if v is None: return "-"
    if v is Ellipsis: return "?"
    if isinstance(v, bool): return "L%d" % v
    if isinstance(v, datetime.datetime):
        seconds = v.toordinal() * 86400 + v.hour * 3600 + v.minute * 60 + v.second
        return "T%d" % (seconds * 1000 + round(v.microsecond / 1000))
    if isinstance(v, datetime.date): return "D%d" % v.toordinal()
    if isinstance(v, (int, float, decimal.Decimal)): return "N" + repr(float(v))
    if isinstance(v, str): v = v.encode("latin-1")
    if isinstance(v, (bytes, bytearray)): return "S" + bytes(v).hex()
    return "?"
corpus, out = sys.argv[1], open(sys.argv[2], "w")
for line in open(corpus + "/MANIFEST.tsv").read().splitlines()[1:]:
    table = line.split("\t")[0]
    out.write("= " + table + "\n")
    try:
        rows = list(DBF(corpus + "/" + table, encoding="latin-1", parserclass=Parser,
                        ignore_missing_memofile=True, recfactory=lambda items: [v for k, v in items]))
    except Exception as error:
        out.write("! %r\n" % error)
        continue
    for row in rows:
        out.write(" ".join(token(v) for v in row) + "\n")
)";

struct OtherView {
  bool readable = true;
  std::vector<std::vector<std::string>> rows;
};

std::map<std::string, OtherView> ReadOtherViews(const test_support::TempFolder& folder) {
  test_support::WriteAll(folder / "dump.py", kDumpScript);
  // Debian's package lives where only Debian's interpreter looks.
  const std::string command = "/usr/bin/python3 '" + (folder / "dump.py").string() + "' '" +
                              Corpus().string() + "' '" + (folder / "dump.txt").string() + "'";
  if (std::system(command.c_str()) != 0) throw Error("python3-dbfread could not read the corpus");
  std::map<std::string, OtherView> views;
  std::ifstream in(folder / "dump.txt");
  OtherView* view = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("= ", 0) == 0) {
      view = &views[line.substr(2)];
    } else if (line.rfind("! ", 0) == 0) {
      view->readable = false;
    } else {
      std::istringstream tokens(line);
      view->rows.emplace_back();
      for (std::string token; tokens >> token;) view->rows.back().push_back(token);
    }
  }
  return views;
}

// "project/name.dbf" for the corpus table at "project/any/folders/name.dbf".
std::string CorpusName(const std::string& table) {
  return table.substr(0, table.find('/')) + "/" + fs::path(table).filename().string();
}

std::vector<std::string> ManifestTables() {
  std::ifstream in(Corpus() / "MANIFEST.tsv");
  std::vector<std::string> tables;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) tables.push_back(line.substr(0, line.find('\t')));
  return tables;
}

std::string Unhex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

// The other reader takes a dBase IV memo's length for the value's, though it counts the block's
// own eight bytes, and then cuts the value at its first 0x1F.
bool SameDbase4Memo(const std::string& ours, const std::string& theirs) {
  const std::size_t common = std::min(ours.size(), theirs.size());
  if (ours.compare(0, common, theirs, 0, common) != 0) return false;
  if (theirs.size() < ours.size()) return ours[theirs.size()] == '\x1F';
  return theirs.size() <= ours.size() + 8 && theirs.find('\x1F', ours.size()) == std::string::npos;
}

// Whether our value of `field` matches the other reader's token, allowing for what that reader
// never reads: null flags, the length byte of varying fields, and the end of a dBase IV memo.
bool Matches(const DbfFile& file, const DbfField& field, const ColumnDescription& column,
             const ColumnValue& ours, const std::string& theirs) {
  if (theirs == "?") return true;  // a value it cannot read at all
  if (ours.is_null && field.null_bit >= 0) return true;
  const char kind = theirs.empty() ? '-' : theirs[0];
  const std::string their_bytes = kind == 'S' ? Unhex(theirs.substr(1)) : "";
  switch (column.logical_type) {
    case logical_type::kZString: {
      if (kind != 'S') return false;
      // Text is zero-terminated; after a zero byte comes no text.
      std::string text = their_bytes.substr(0, their_bytes.find('\0'));
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (field.varlength_bit >= 0) return text.rfind(ours.bytes, 0) == 0;
      return !ours.is_null && text == ours.bytes;
    }
    case logical_type::kBlob:
    case logical_type::kVarBytes:
      if (ours.is_null) return kind == '-' || theirs == "S";
      if (kind != 'S') return false;
      if (file.memo_format() == MemoFormat::kDbase4 && column.logical_type == logical_type::kBlob)
        return SameDbase4Memo(std::string(ours.bytes), their_bytes);
      return their_bytes == ours.bytes;
    default:
      break;
  }
  if (ours.is_null) return kind == '-';
  switch (column.logical_type) {
    case logical_type::kFloat:
      return kind == 'N' && std::strtod(theirs.c_str() + 1, nullptr) == ours.number;
    case logical_type::kInt32:
      return kind == 'N' && std::strtod(theirs.c_str() + 1, nullptr) == ours.integer;
    case logical_type::kDate:
      return theirs == "D" + std::to_string(ours.integer);
    case logical_type::kBoolean:
      return theirs == "L" + std::to_string(ours.integer);
    case logical_type::kTimeStamp:
      return theirs == "T" + std::to_string(std::llround(ours.number));
    default:
      return false;
  }
}

// Compares every live record of `table` with the other reader's rows; "" when all agree.
std::string CompareValues(const std::string& table, const OtherView& view) {
  DbfReader reader(Corpus() / table);
  std::string skipped_field;
  for (const OtherReaderFault& fault : kOtherReaderFaults) {
    if (fault.table != CorpusName(table)) continue;
    if (*fault.field == '\0') return "";
    skipped_field = fault.field;
  }
  std::ostringstream differences;
  std::size_t row = 0;
  std::string scratch;
  ColumnValue value;
  for (; reader.Next(); ++row) {
    if (row >= view.rows.size()) break;
    const std::vector<std::string>& theirs = view.rows[row];
    for (const ColumnDescription& column : reader.columns()) {
      const DbfField& field = reader.file().fields()[column.field_index];
      if (field.name == skipped_field) continue;
      reader.ReadColumn(column.column_number, value, scratch);
      const auto at = static_cast<std::size_t>(column.field_index);
      const std::string their_token = at < theirs.size() ? theirs[at] : "(none)";
      if (!Matches(reader.file(), field, column, value, their_token)) {
        differences << " record " << reader.record_number() << " " << field.name << ": "
                    << (value.is_null ? "null" : "value") << " against "
                    << their_token.substr(0, 40) << ";";
      }
    }
  }
  if (row != view.rows.size() || reader.Next()) {
    differences << " " << view.rows.size() << " rows against ours " << row << " or more;";
  }
  return differences.str();
}

TEST(Corpus, EveryTableExportsOrIsRefusedForAReasonThatStands) {
  test_support::TempFolder folder;
  const std::map<std::string, OtherView> views = ReadOtherViews(folder);
  const std::vector<std::string> tables = ManifestTables();
  ASSERT_EQ(tables.size(), 224u);
  int compared = 0;
  for (const std::string& table : tables) {
    SCOPED_TRACE(table);
    const fs::path path = Corpus() / table;
    const auto refused = kRefused.find(CorpusName(table));
    try {
      exporting::ExportTableToXml(path.parent_path().string() + "/", path.filename().string(),
                                  (folder / "out.xml").string());
      EXPECT_EQ(refused, kRefused.end()) << "exported, expected: " << refused->second;
    } catch (const Error& error) {
      if (refused == kRefused.end()) {
        ADD_FAILURE() << "refused: " << error.what();
      } else {
        EXPECT_EQ(error.what(), refused->second);
      }
      continue;
    }
    const auto view = views.find(table);
    ASSERT_NE(view, views.end());
    if (!view->second.readable) continue;
    EXPECT_EQ(CompareValues(table, view->second), "");
    ++compared;
  }
  // The other reader cannot open dBase 7 tables, nor ones with field kinds it does not know.
  EXPECT_GE(compared, 190);
}

// The other reader does not know this table's last field kind; the program that wrote it left a
// CSV of its values beside it. The character fields longer than 255 bytes must not shift the rest.
TEST(Corpus, LongCharacterFieldsReadAsTheirWriterListsThem) {
  const fs::path folder = Corpus() / "DbfDataReader/test/fixtures";
  std::istringstream csv(test_support::ReadAll(folder / "FolderRoot.csv"));
  DbfReader reader(folder / "FolderRoot.dbf");
  ASSERT_EQ(reader.columns().size(), 10u);
  std::string line;
  std::getline(csv, line);  // the names
  std::string scratch;
  ColumnValue value;
  while (std::getline(csv, line) && !line.empty()) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(reader.Next());
    std::istringstream cells(line);
    for (const ColumnDescription& column : reader.columns()) {
      std::string cell;
      std::getline(cells, cell, ',');
      reader.ReadColumn(column.column_number, value, scratch);
      if (column.logical_type == logical_type::kUnknown) {  // the field of kind '7'
        EXPECT_TRUE(value.is_null);
        EXPECT_EQ(cell, "");
      } else if (column.logical_type == logical_type::kFloat) {
        EXPECT_EQ(value.number, std::stod(cell));
      } else {
        EXPECT_EQ(value.bytes, cell);
      }
    }
  }
  EXPECT_FALSE(reader.Next());
}

}  // namespace
}  // namespace shelvex::dbf
