// Every kind of field of every table family, written by the test writer and read back: the DB field
// type it becomes and the value it holds, nulls included.

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <variant>

#include "dbf/dbf_table.h"
#include "dbf/internal/dbf_values.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/temp_folder.h"

namespace shelvex::dbf {
namespace {

// Day count with day 1 = 1 January of year 1, computed through the standard calendar.
std::int64_t Days(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  // Uses the proleptic Gregorian calendar of std::chrono, so every date, including those before
  // 1970 or in year 1, gets a count.
  const auto date =
      sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
  // The +1 makes 1 January of year 1 day 1. For example, Days(2011, 3, 15) is 734211, the figure
  // the Date case expects.
  return (date - sys_days{std::chrono::year{1} / January / 1}).count() + 1;
}

// Milliseconds from the same day 1 as Days. For example, Stamp(2011, 3, 15, 14, 30, 0, 250) =
// 734211 × 86,400,000 + 52,200,250 = 63,435,882,600,250. This stays below 2^53, so the double is
// exact and an exact EXPECT_EQ is fair.
double Stamp(int year, unsigned month, unsigned day, int hour, int minute, int second,
             int millisecond) {
  return static_cast<double>(Days(year, month, day)) * 86'400'000.0 +
         (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond);
}

using Expected =
    std::variant<std::monostate, std::int64_t, double, std::string>;  // monostate: null

// One table with one field and one record, built from this spec, together with what reading it
// back must give.
struct ValueCase {
  const char* label;
  test_support::DbfFlavor flavor;
  // Name, kind letter and, where given, length, decimals and flag byte, in the order the cases
  // list them; flag 0x02 marks a nullable field.
  test_support::DbfFieldSpec field_spec;
  std::function<void(test_support::DbfWriter&)> write;  // sets field 0 of the one record
  // The field type the table must report for the field, checked before its value.
  TFieldType type;
  // The alternative held chooses which member of the read value is compared: int64 for day counts,
  // booleans and integers; double for numbers, currency and milliseconds; string for bytes.
  Expected expected;
};

// Lets gtest name a failing case by its label.
void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.label; }

// Longer than one read of the memo file, and free of the byte that ends a dBase III memo.
std::string LongText() {
  std::string text;
  while (text.size() < 9000) text += "Salt and stone, " + std::to_string(text.size()) + "\r\n";
  return text;
}
// Built once and shared by several memo cases, each compared byte for byte.
const std::string kLongMemo = LongText();

// Cases cover each flavor the writer knows: dBase III, IV and 7, FoxPro 2 and Visual FoxPro.
// Fields never written keep what the writer fills in, which gives the blank cases.
const ValueCase kValueCases[] = {
    // Character: trailing blanks go, leading ones stay; a zero byte ends the text; all blanks is
    // empty, not null.
    {"CharacterTrimmed",
     test_support::DbfFlavor::kDbase3,
     {"C", 'C', 20},
     [](test_support::DbfWriter& w) { w.Text(0, "  Salt & Stone "); },
     ftString,
     std::string("  Salt & Stone")},
    {"CharacterBlank",
     test_support::DbfFlavor::kDbase3,
     {"C", 'C', 5},
     [](test_support::DbfWriter&) {},
     ftString,
     std::string()},
    {"CharacterZeroPadded",
     test_support::DbfFlavor::kDbase3,
     {"C", 'C', 6},
     [](test_support::DbfWriter& w) { w.Raw(0, std::string("abc\0 x", 6)); },
     ftString,
     std::string("abc")},
    // Numbers as text, parsed exactly.
    {"NumericNegative",
     test_support::DbfFlavor::kDbase3,
     {"N", 'N', 8, 2},
     [](test_support::DbfWriter& w) { w.Text(0, "-12.50"); },
     ftFloat,
     -12.5},
    {"NumericTenth",
     test_support::DbfFlavor::kDbase3,
     {"N", 'N', 8, 1},
     [](test_support::DbfWriter& w) { w.Text(0, "0.1"); },
     ftFloat,
     0.1},
    {"NumericLeftAligned",
     test_support::DbfFlavor::kDbase3,
     {"N", 'N', 8},
     [](test_support::DbfWriter& w) { w.Raw(0, "+7      "); },
     ftFloat,
     7.0},
    {"NumericLarge",
     test_support::DbfFlavor::kDbase4,
     {"N", 'N', 20},
     [](test_support::DbfWriter& w) { w.Text(0, "12345678901234567"); },
     ftFloat,
     12345678901234567.0},
    {"NumericBlank",
     test_support::DbfFlavor::kDbase3,
     {"N", 'N', 8},
     [](test_support::DbfWriter&) {},
     ftFloat,
     std::monostate{}},
    {"NumericOverflowMarker",
     test_support::DbfFlavor::kDbase3,
     {"N", 'N', 3},
     [](test_support::DbfWriter& w) { w.Number(0, 12345); },
     ftFloat,
     std::monostate{}},
    {"NumericGarbage",
     test_support::DbfFlavor::kDbase3,
     {"N", 'N', 6},
     [](test_support::DbfWriter& w) { w.Text(0, "1,5"); },
     ftFloat,
     std::monostate{}},
    {"Float",
     test_support::DbfFlavor::kDbase4,
     {"F", 'F', 20, 18},
     [](test_support::DbfWriter& w) { w.Text(0, "1.234567890123460000"); },
     ftFloat,
     1.23456789012346},
    // Dates: the class-6 day count; 15 March 2011 is day 734211.
    {"Date",
     test_support::DbfFlavor::kDbase3,
     {"D", 'D'},
     [](test_support::DbfWriter& w) { w.Date(0, 2011, 3, 15); },
     ftDate,
     std::int64_t{734211}},
    {"DateFirstDay",
     test_support::DbfFlavor::kDbase3,
     {"D", 'D'},
     [](test_support::DbfWriter& w) { w.Date(0, 1, 1, 1); },
     ftDate,
     std::int64_t{1}},
    {"DateLeapDay",
     test_support::DbfFlavor::kFoxPro2,
     {"D", 'D'},
     [](test_support::DbfWriter& w) { w.Date(0, 2000, 2, 29); },
     ftDate,
     Days(2000, 2, 29)},
    {"DateBlank",
     test_support::DbfFlavor::kDbase3,
     {"D", 'D'},
     [](test_support::DbfWriter&) {},
     ftDate,
     std::monostate{}},
    {"DateZeros",
     test_support::DbfFlavor::kDbase3,
     {"D", 'D'},
     [](test_support::DbfWriter& w) { w.Raw(0, "00000000"); },
     ftDate,
     std::monostate{}},
    {"DateImpossible",
     test_support::DbfFlavor::kDbase3,
     {"D", 'D'},
     [](test_support::DbfWriter& w) { w.Raw(0, "20110230"); },
     ftDate,
     std::monostate{}},
    // Logical.
    {"LogicalTrue",
     test_support::DbfFlavor::kDbase3,
     {"L", 'L'},
     [](test_support::DbfWriter& w) { w.Raw(0, "y"); },
     ftBoolean,
     std::int64_t{1}},
    {"LogicalFalse",
     test_support::DbfFlavor::kDbase3,
     {"L", 'L'},
     [](test_support::DbfWriter& w) { w.Raw(0, "N"); },
     ftBoolean,
     std::int64_t{0}},
    {"LogicalUnknown",
     test_support::DbfFlavor::kDbase3,
     {"L", 'L'},
     [](test_support::DbfWriter& w) { w.Raw(0, "?"); },
     ftBoolean,
     std::monostate{}},
    {"LogicalBlank",
     test_support::DbfFlavor::kDbase3,
     {"L", 'L'},
     [](test_support::DbfWriter&) {},
     ftBoolean,
     std::monostate{}},
    // Memo files of each layout; a blank pointer and a value of length 0 are null.
    {"MemoDbase3",
     test_support::DbfFlavor::kDbase3,
     {"M", 'M'},
     [](test_support::DbfWriter& w) { w.Memo(0, "line one\r\nline two"); },
     ftMemo,
     std::string("line one\r\nline two")},
    {"MemoDbase3Long",
     test_support::DbfFlavor::kDbase3,
     {"M", 'M'},
     [](test_support::DbfWriter& w) { w.Memo(0, kLongMemo); },
     ftMemo,
     kLongMemo},
    {"MemoBlankPointer",
     test_support::DbfFlavor::kDbase3,
     {"M", 'M'},
     [](test_support::DbfWriter&) {},
     ftMemo,
     std::monostate{}},
    {"MemoDbase4Long",
     test_support::DbfFlavor::kDbase4,
     {"M", 'M'},
     [](test_support::DbfWriter& w) { w.Memo(0, kLongMemo); },
     ftMemo,
     kLongMemo},
    {"MemoDbase4Empty",
     test_support::DbfFlavor::kDbase4,
     {"M", 'M'},
     [](test_support::DbfWriter& w) { w.Memo(0, ""); },
     ftMemo,
     std::monostate{}},
    {"BinaryDbase4",
     test_support::DbfFlavor::kDbase4,
     {"B", 'B'},
     [](test_support::DbfWriter& w) { w.Memo(0, std::string("\x00\x1A\xFF", 3)); },
     ftBlob,
     std::string("\x00\x1A\xFF", 3)},
    {"OleDbase4",
     test_support::DbfFlavor::kDbase4,
     {"G", 'G'},
     [](test_support::DbfWriter& w) { w.Memo(0, "ole"); },
     ftDBaseOle,
     std::string("ole")},
    {"MemoFoxPro",
     test_support::DbfFlavor::kFoxPro2,
     {"M", 'M'},
     [](test_support::DbfWriter& w) { w.Memo(0, kLongMemo); },
     ftMemo,
     kLongMemo},
    {"GeneralFoxPro",
     test_support::DbfFlavor::kFoxPro2,
     {"G", 'G'},
     [](test_support::DbfWriter& w) { w.Memo(0, "obj"); },
     ftDBaseOle,
     std::string("obj")},
    {"MemoFoxProEmpty",
     test_support::DbfFlavor::kFoxPro2,
     {"M", 'M'},
     [](test_support::DbfWriter& w) { w.Memo(0, ""); },
     ftMemo,
     std::monostate{}},
    // Visual FoxPro binary fields, null flags and variable-length fields.
    {"VfpInteger",
     test_support::DbfFlavor::kVisualFoxPro,
     {"I", 'I'},
     [](test_support::DbfWriter& w) { w.Integer(0, -5); },
     ftInteger,
     std::int64_t{-5}},
    {"VfpAutoIncrement",
     test_support::DbfFlavor::kVisualFoxPro,
     {"ID", 'I', -1, 0, 0x0C},
     [](test_support::DbfWriter& w) { w.Integer(0, 7); },
     ftAutoInc,
     std::int64_t{7}},
    {"VfpCurrency",
     test_support::DbfFlavor::kVisualFoxPro,
     {"Y", 'Y'},
     [](test_support::DbfWriter& w) { w.Number(0, -12.3456); },
     ftCurrency,
     -12.3456},
    {"VfpDouble",
     test_support::DbfFlavor::kVisualFoxPro,
     {"B", 'B', -1, 2},
     [](test_support::DbfWriter& w) { w.Number(0, 1e20); },
     ftFloat,
     1e20},
    {"VfpDateTime",
     test_support::DbfFlavor::kVisualFoxPro,
     {"T", 'T'},
     [](test_support::DbfWriter& w) { w.DateTime(0, 2011, 3, 15, 14, 30, 0, 250); },
     ftDateTime,
     Stamp(2011, 3, 15, 14, 30, 0, 250)},
    {"VfpDateTimeEmpty",
     test_support::DbfFlavor::kVisualFoxPro,
     {"T", 'T'},
     [](test_support::DbfWriter&) {},
     ftDateTime,
     std::monostate{}},
    {"VfpVarcharShort",
     test_support::DbfFlavor::kVisualFoxPro,
     {"V", 'V', 10},
     [](test_support::DbfWriter& w) { w.Text(0, "abc "); },
     ftString,
     std::string("abc ")},
    {"VfpVarcharFull",
     test_support::DbfFlavor::kVisualFoxPro,
     {"V", 'V', 4},
     [](test_support::DbfWriter& w) { w.Text(0, "abcd"); },
     ftString,
     std::string("abcd")},
    {"VfpVarbinary",
     test_support::DbfFlavor::kVisualFoxPro,
     {"Q", 'Q', 6},
     [](test_support::DbfWriter& w) { w.Text(0, std::string("\x00\x01", 2)); },
     ftVarBytes,
     std::string("\x00\x01", 2)},
    {"VfpNullCharacter",
     test_support::DbfFlavor::kVisualFoxPro,
     {"C", 'C', 5, 0, 0x02},
     [](test_support::DbfWriter& w) { w.Null(0); },
     ftString,
     std::monostate{}},
    {"VfpNullableWithValue",
     test_support::DbfFlavor::kVisualFoxPro,
     {"C", 'C', 5, 0, 0x02},
     [](test_support::DbfWriter& w) { w.Text(0, "x"); },
     ftString,
     std::string("x")},
    {"VfpNullVarchar",
     test_support::DbfFlavor::kVisualFoxPro,
     {"V", 'V', 5, 0, 0x02},
     [](test_support::DbfWriter& w) { w.Text(0, "ab").Null(0); },
     ftString,
     std::monostate{}},
    {"VfpNullMemo",
     test_support::DbfFlavor::kVisualFoxPro,
     {"M", 'M', -1, 0, 0x02},
     [](test_support::DbfWriter& w) { w.Memo(0, "x").Null(0); },
     ftMemo,
     std::monostate{}},
    {"VfpMemo",
     test_support::DbfFlavor::kVisualFoxPro,
     {"M", 'M'},
     [](test_support::DbfWriter& w) { w.Memo(0, "vfp memo"); },
     ftMemo,
     std::string("vfp memo")},
    {"VfpBinaryMemo",
     test_support::DbfFlavor::kVisualFoxPro,
     {"M", 'M', -1, 0, 0x04},
     [](test_support::DbfWriter& w) { w.Memo(0, "\x82"); },
     ftBlob,
     std::string("\x82")},
    {"VfpBlob",
     test_support::DbfFlavor::kVisualFoxPro,
     {"W", 'W'},
     [](test_support::DbfWriter& w) { w.Memo(0, "blob"); },
     ftBlob,
     std::string("blob")},
    {"VfpPicture",
     test_support::DbfFlavor::kVisualFoxPro,
     {"P", 'P'},
     [](test_support::DbfWriter& w) { w.Memo(0, "png"); },
     ftGraphic,
     std::string("png")},
    // dBase 7 binary fields.
    {"Dbase7Long",
     test_support::DbfFlavor::kDbase7,
     {"I", 'I'},
     [](test_support::DbfWriter& w) { w.Integer(0, -123456); },
     ftInteger,
     std::int64_t{-123456}},
    {"Dbase7LongZero",
     test_support::DbfFlavor::kDbase7,
     {"I", 'I'},
     [](test_support::DbfWriter& w) { w.Integer(0, 0); },
     ftInteger,
     std::int64_t{0}},
    {"Dbase7LongUnset",
     test_support::DbfFlavor::kDbase7,
     {"I", 'I'},
     [](test_support::DbfWriter&) {},
     ftInteger,
     std::monostate{}},
    {"Dbase7AutoIncrement",
     test_support::DbfFlavor::kDbase7,
     {"ID", '+'},
     [](test_support::DbfWriter& w) { w.Integer(0, 42); },
     ftAutoInc,
     std::int64_t{42}},
    {"Dbase7Double",
     test_support::DbfFlavor::kDbase7,
     {"O", 'O'},
     [](test_support::DbfWriter& w) { w.Number(0, -2.5); },
     ftFloat,
     -2.5},
    {"Dbase7DoublePositive",
     test_support::DbfFlavor::kDbase7,
     {"O", 'O'},
     [](test_support::DbfWriter& w) { w.Number(0, 1234.125); },
     ftFloat,
     1234.125},
    {"Dbase7Timestamp",
     test_support::DbfFlavor::kDbase7,
     {"TS", '@'},
     [](test_support::DbfWriter& w) { w.DateTime(0, 1999, 12, 31, 23, 59, 59, 999); },
     ftDateTime,
     Stamp(1999, 12, 31, 23, 59, 59, 999)},
    {"Dbase7Binary",
     test_support::DbfFlavor::kDbase7,
     {"B", 'B'},
     [](test_support::DbfWriter& w) { w.Memo(0, "bin"); },
     ftBlob,
     std::string("bin")},
    {"Dbase7Memo",
     test_support::DbfFlavor::kDbase7,
     {"M", 'M'},
     [](test_support::DbfWriter& w) { w.Memo(0, "seven"); },
     ftMemo,
     std::string("seven")},
};

// Runs once for each entry of kValueCases.
class FieldKind : public ::testing::TestWithParam<ValueCase> {};

TEST_P(FieldKind, ReadsAsItsTypeSays) {
  const ValueCase& c = GetParam();
  test_support::TempFolder folder;
  {
    // 0x03 is passed as the language driver byte for every case.
    test_support::DbfWriter writer(folder / "t.dbf", c.flavor, {c.field_spec},
                                   {.language_driver = 0x03});
    c.write(writer);
    // Ends the only record; the case's write call has set only field 0.
    writer.EndRecord();
    // The file is finished before the scope ends, so the reader below opens a complete table and
    // memo file.
    writer.Finish();
  }
  DbfTable table(folder.path(), "t.dbf");
  ASSERT_EQ(table.fields().size(), 1u);
  // The field type is checked even when the value is null, so a null case still pins the mapping
  // of its kind.
  EXPECT_EQ(table.fields()[0].data_type, c.type);
  ASSERT_TRUE(table.Next());
  const FieldValue& value = table.Value(0);
  if (std::holds_alternative<std::monostate>(c.expected)) {
    EXPECT_TRUE(value.is_null);
  } else if (const auto* integer = std::get_if<std::int64_t>(&c.expected)) {
    ASSERT_FALSE(value.is_null);
    EXPECT_EQ(value.integer, *integer);
  } else if (const auto* number = std::get_if<double>(&c.expected)) {
    ASSERT_FALSE(value.is_null);
    EXPECT_EQ(value.number, *number);
    // EXPECT_EQ treats -0.0 as equal to 0.0, so an expected zero needs this extra check that the
    // sign bit is clear.
    EXPECT_FALSE(std::signbit(value.number) && *number == 0);
  } else {
    ASSERT_FALSE(value.is_null);
    EXPECT_EQ(value.bytes, std::get<std::string>(c.expected));
  }
  // Exactly one record: nothing past it must read as a record.
  EXPECT_FALSE(table.Next());
}

// Labels become test names, so they must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(AllFamilies, FieldKind, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DbfReader, NegativeZeroReadsAsZero) {
  test_support::TempFolder folder;
  {
    test_support::DbfWriter writer(folder / "t.dbf", test_support::DbfFlavor::kDbase3,
                                   {{"N", 'N', 6, 2}});
    // A negative sign with all-zero digits is a zero that parses to -0.0 unless the reader clears
    // the sign.
    writer.Text(0, "-0.00").EndRecord();
  }
  DbfTable table(folder.path(), "t.dbf");
  ASSERT_TRUE(table.Next());
  // This passes for -0.0 as well; the signbit check below is the one that tells them apart.
  EXPECT_EQ(table.Value(0).number, 0.0);
  EXPECT_FALSE(std::signbit(table.Value(0).number));
}

// Numeric text is read as the nearest double, whichever way it is parsed: the same bits as
// from_chars gives for short decimals and long ones, and no number for text that is none.
TEST(DbfReader, NumericTextReadsAsTheNearestDouble) {
  // The reference parse: std::from_chars accepts neither spaces nor a leading '+', so both are
  // stripped first. Any text left unparsed ("1.2.3" stops at its second point, "12a" at the 'a')
  // means no number.
  const auto reference = [](std::string text) -> std::optional<double> {
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty() && text.front() == '+') text.erase(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
    // Adding +0.0 turns -0.0 into +0.0 under round-to-nearest, which matches the reader's rule
    // that a negative zero reads as zero.
    return value + 0.0;
  };
  // Hand-picked edges: signed and bare zeros, padding, a missing digit on either side of the
  // point, a lone sign, junk, an exponent, empty text, 0.1, which has no exact double, and 15 to
  // 17 significant digits, where shortcuts first lose exactness.
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "-0.00",
                                    "7",
                                    "  12.50",
                                    "26.90 ",
                                    "1.",
                                    ".5",
                                    "-.5",
                                    "-",
                                    "+3",
                                    "1.2.3",
                                    "12a",
                                    "1e5",
                                    "",
                                    "0.1",
                                    "000123.4500",
                                    "999999999999999",
                                    "9999999999999999",
                                    "123456789.012345",
                                    "1234567890.1234567"};
  // A fixed seed keeps the 20000 generated texts the same on every run, since mt19937_64's
  // sequence is set by the standard.
  std::mt19937_64 random(1998);
  for (int i = 0; i < 20000; ++i) {
    // Shifting a 64-bit draw right by 0 to 63 bits spreads the lengths from one digit up to
    // twenty.
    std::string digits = std::to_string(random() >> (random() % 64));
    const std::size_t point = random() % (digits.size() + 1);
    // The point goes only strictly inside the digits; for example, "12345" with point 2 becomes
    // "12.345", while point 0 or 5 leaves it whole.
    if (point < digits.size() && point > 0) digits.insert(point, ".");
    // About one text in three is made negative.
    texts.push_back((random() % 3 == 0 ? "-" : "") + digits);
  }
  for (const std::string& text : texts) {
    const std::optional<double> expected = reference(text);
    // The reader's own parser, checked against the reference for every text.
    const std::optional<double> read = internal::ParseNumber(text);
    // Both must agree on whether the text is a number at all before any value is compared.
    ASSERT_EQ(read.has_value(), expected.has_value()) << "\"" << text << "\"";
    if (!read) continue;
    // The bit patterns are compared rather than the doubles, so a zero of the wrong sign or a
    // one-ulp difference fails.
    std::uint64_t read_bits, expected_bits;
    std::memcpy(&read_bits, &*read, sizeof read_bits);
    std::memcpy(&expected_bits, &*expected, sizeof expected_bits);
    ASSERT_EQ(read_bits, expected_bits) << "\"" << text << "\"";
  }
}

}  // namespace
}  // namespace shelvex::dbf
