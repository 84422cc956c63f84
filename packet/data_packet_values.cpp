// The row half of DataPacketWriter: one call per value, on the hot path of every export.
#include <cmath>
#include <cstring>
#include <string>

#include "packet/data_packet_writer.h"
#include "packet/internal/packet_names.h"
#include "packet/internal/packet_output.h"
#include "packet/internal/value_format.h"
#include "platform/error.h"

namespace shelvex::packet {

namespace {

[[noreturn]] void ThrowMisuse(const std::string& what) {
  throw Error("data packet writer: " + what);
}

[[noreturn]] void ThrowValueError(const std::string& column, const std::string& what) {
  throw Error("data packet writer: column \"" + column + "\": " + what);
}

// Text up to this size is escaped straight into the buffer, which then reserves room for the worst
// case.
constexpr std::size_t kDirectTextLimit = 4096;

}  // namespace

// With no open row, next_value_ may already equal the column count, so columns_ is indexed only on
// the branch where a row is open.
void DataPacketWriter::ThrowBadCall(const char* call_name) const {
  if (!row_open_)
    throw Error(std::string("data packet writer: ") + call_name + " without an open row");
  const Column& column = columns_[next_value_];
  const std::string_view type_name = internal::FieldTypeName(column.type_code, false);
  ThrowValueError(column.name, std::string(call_name) + " does not fit a column of type \"" +
                                   std::string(type_name) + "\"");
}

// Every Put call goes through this check. A nullptr return means a skipped column: the caller
// writes nothing, but still calls EndValue so the row stays aligned with the columns.
inline const DataPacketWriter::Column* DataPacketWriter::NextColumn(Call call,
                                                                    const char* call_name) {
  if (!row_open_ || (columns_[next_value_].accepts & call) == 0) [[unlikely]] {
    ThrowBadCall(call_name);
  }
  const Column& column = columns_[next_value_];
  return column.skip ? nullptr : &column;
}

// There is no end-of-row call. The value for the last column closes the ROW tag itself, so a row
// with N columns needs exactly N Put calls.
inline void DataPacketWriter::EndValue() {
  if (++next_value_ == column_count_) {
    out_->buffer.Append("/>", 2);
    row_open_ = false;
  }
}

// Reserves room for the column's ` NAME="`, a value of at most `max_value` bytes and the closing
// quote, and returns where the value goes.
inline char* DataPacketWriter::OpenValue(const Column& column, std::size_t max_value) {
  // The extra kPaddedPrefix bytes let a short prefix be copied with one fixed-size memcpy. Bytes
  // copied past the real prefix length fall at or after the returned pointer, so the value
  // overwrites them or CloseValue leaves them uncommitted.
  const std::size_t length = column.row_prefix.size();
  char* out = out_->buffer.Reserve(length + kPaddedPrefix + max_value + 1);
  if (length <= kPaddedPrefix) {
    std::memcpy(out, column.padded_prefix, kPaddedPrefix);
  } else {
    std::memcpy(out, column.row_prefix.data(), length);
  }
  return out + length;
}

// The quote goes into the one byte OpenValue reserved past max_value. Committing up to end drops
// the unused part of the worst-case reservation.
inline void DataPacketWriter::CloseValue(char* end) {
  *end++ = '"';
  out_->buffer.CommitTo(end);
}

// Short text reserves kMaxGrowth times its size plus kSlack and escapes in place. Longer text goes
// through Append, so a large value never needs one reservation of several times its size.
void DataPacketWriter::AppendText(const Column& column, std::string_view ansi) {
  if (ansi.size() <= kDirectTextLimit) {
    char* out = OpenValue(
        column, internal::XmlEscaper::kMaxGrowth * ansi.size() + internal::XmlEscaper::kSlack);
    CloseValue(out_->escaper.Write(out, ansi));
  } else {
    out_->buffer.Append(column.row_prefix);
    out_->escaper.Append(out_->buffer, ansi);
    out_->buffer.Append('"');
  }
}

void DataPacketWriter::BeginRow(std::uint8_t status) {
  // Rows cannot nest. A row that has not received all its values must be completed before the next
  // BeginRow.
  if (row_open_) {
    ThrowMisuse("BeginRow while the row before has " + std::to_string(next_value_) + " of " +
                std::to_string(column_count_) + " values");
  }
  if (stage_ == Stage::kFinished) ThrowMisuse("BeginRow after Finish");
  // The first row ends the metadata. From kColumns all declared columns must exist first, and
  // CloseMetadata ends the attributes if they are still open.
  if (stage_ != Stage::kRows) {
    if (stage_ == Stage::kColumns) RequireAllColumns("BeginRow");
    CloseMetadata();
  }
  out_->buffer.Append("<ROW", 4);
  if (status != 0) {
    // 32 bytes cover the 11 bytes of ` RowState="`, at most three digits of a uint8 and the quote.
    // Status 4 writes ` RowState="4"`.
    char* out = out_->buffer.Reserve(32);
    std::memcpy(out, " RowState=\"", 11);
    out = internal::FormatInteger(out + 11, status);
    *out++ = '"';
    out_->buffer.CommitTo(out);
  }
  next_value_ = 0;
  row_open_ = true;
  // With no columns, no Put call could ever reach EndValue, so the row closes at once.
  if (column_count_ == 0) {
    out_->buffer.Append("/>", 2);
    row_open_ = false;
  }
}

void DataPacketWriter::PutNull() {
  // A null writes nothing, so the column's attribute is simply absent from the row.
  NextColumn(kCallAny, "PutNull");
  EndValue();
}

void DataPacketWriter::PutInteger(std::int64_t value) {
  if (const Column* column = NextColumn(kCallInteger, "PutInteger")) {
    if (column->size < 8) {
      // Held as a native field of the column's size would hold it: any value of that many bytes,
      // signed or unsigned, read back as the column's own type.
      const int bits = column->size * 8;
      // The accepted range covers both the signed and the unsigned values of that size. For a
      // 1-byte column this is -128 through 255.
      if (value < -(std::int64_t{1} << (bits - 1)) || value > (std::int64_t{1} << bits) - 1) {
        ThrowValueError(column->name, "the value " + std::to_string(value) + " does not fit into " +
                                          std::to_string(column->size) + " bytes");
      }
      const std::uint64_t stored =
          static_cast<std::uint64_t>(value) & ((std::uint64_t{1} << bits) - 1);
      // The value is masked to the low bits, then either kept as unsigned or sign-extended by the
      // shift pair. For a 1-byte signed column, 200 becomes 0xC8 and is written as -56. For a
      // 1-byte unsigned column, -1 is written as 255. 8-byte columns skip all of this and write
      // the int64 as given.
      value = column->is_unsigned ? static_cast<std::int64_t>(stored)
                                  : static_cast<std::int64_t>(stored << (64 - bits)) >> (64 - bits);
    }
    char* out = OpenValue(*column, internal::kMaxIntegerChars);
    CloseValue(internal::FormatInteger(out, value));
  }
  EndValue();
}

void DataPacketWriter::PutBoolean(bool value) {
  if (const Column* column = NextColumn(kCallBoolean, "PutBoolean")) {
    // The reservation is 5 bytes, enough for the longer word, FALSE.
    char* out = OpenValue(*column, 5);
    std::memcpy(out, value ? "TRUE" : "FALSE", value ? 4 : 5);
    CloseValue(out + (value ? 4 : 5));
  }
  EndValue();
}

void DataPacketWriter::PutFloat(double value) {
  if (const Column* column = NextColumn(kCallFloat, "PutFloat")) {
    // A single column narrows the value to float before formatting, and passes 8 instead of 16 as
    // FormatFloat's third argument.
    const bool single = ClassOf(column->type_code) == TypeClass::kSingle;
    char* out = OpenValue(*column, internal::kMaxFloatChars);
    CloseValue(single ? internal::FormatFloat(out, static_cast<float>(value), 8)
                      : internal::FormatFloat(out, value, 16));
  }
  EndValue();
}

void DataPacketWriter::PutDecimal(const PackedDecimal& value) {
  if (const Column* column = NextColumn(kCallDecimal, "PutDecimal")) {
    if (value.precision > PackedDecimal::kMaxDigits) {
      ThrowValueError(column->name,
                      "a packed decimal of " + std::to_string(value.precision) + " digits");
    }
    char* out = OpenValue(*column, internal::kMaxDecimalChars);
    // A formatting error is rethrown with the column name. CloseValue is never reached on that
    // path, so the reserved bytes stay uncommitted.
    try {
      CloseValue(internal::FormatDecimal(out, value));
    } catch (const Error& error) {
      ThrowValueError(column->name, error.what());
    }
  }
  EndValue();
}

void DataPacketWriter::PutDate(std::int32_t day_count) {
  if (const Column* column = NextColumn(kCallDate, "PutDate")) {
    // Day 0 is the first valid day. Only negative counts are refused here.
    if (day_count < 0) {
      ThrowValueError(column->name, "the day count " + std::to_string(day_count) +
                                        " lies before 1 January of year 1");
    }
    char* out = OpenValue(*column, internal::kMaxDateChars);
    CloseValue(internal::FormatDate(out, day_count));
  }
  EndValue();
}

void DataPacketWriter::PutTime(std::int32_t milliseconds) {
  if (const Column* column = NextColumn(kCallTime, "PutTime")) {
    // The valid range is 0 through kMillisecondsPerDay - 1. One full day of milliseconds is
    // already refused.
    if (milliseconds < 0 || milliseconds >= internal::kMillisecondsPerDay) {
      ThrowValueError(column->name,
                      "the time " + std::to_string(milliseconds) + " ms lies outside a day");
    }
    char* out = OpenValue(*column, internal::kMaxDateChars);
    CloseValue(internal::FormatTime(out, milliseconds));
  }
  EndValue();
}

void DataPacketWriter::PutDateTime(double milliseconds) {
  if (const Column* column = NextColumn(kCallDateTime, "PutDateTime")) {
    // Beyond 2^53 a double no longer holds whole milliseconds, and such dates lie far past year
    // 9999.
    if (!(milliseconds >= 0 && milliseconds < 9007199254740992.0)) {
      ThrowValueError(column->name,
                      "the date-time " + std::to_string(milliseconds) + " ms is not a valid time");
    }
    // Rounded to whole milliseconds first, so that a value computed through a day fraction a hair
    // below a full millisecond still shows it.
    const std::int64_t total = std::llround(milliseconds);
    char* out = OpenValue(*column, internal::kMaxDateChars);
    // The rounded total splits into whole days and the milliseconds left in the last day. A total
    // of one and a half days' worth gives day 1 and half a day.
    CloseValue(internal::FormatDateTime(out, total / internal::kMillisecondsPerDay,
                                        total % internal::kMillisecondsPerDay));
  }
  EndValue();
}

void DataPacketWriter::PutTimeStamp(const SqlTimeStamp& value) {
  if (const Column* column = NextColumn(kCallTimeStamp, "PutTimeStamp")) {
    // No range check happens here. The value goes straight to FormatTimeStamp.
    char* out = OpenValue(*column, internal::kMaxDateChars);
    CloseValue(internal::FormatTimeStamp(out, value));
  }
  EndValue();
}

void DataPacketWriter::PutText(std::string_view ansi) {
  if (const Column* column = NextColumn(kCallText, "PutText")) AppendText(*column, ansi);
  EndValue();
}

void DataPacketWriter::PutWideText(std::u16string_view text) {
  if (const Column* column = NextColumn(kCallWideText, "PutWideText")) {
    // Wide text always takes the streaming path, whatever its length, through the escaper's
    // AppendWide.
    out_->buffer.Append(column->row_prefix);
    out_->escaper.AppendWide(out_->buffer, text);
    out_->buffer.Append('"');
  }
  EndValue();
}

void DataPacketWriter::PutBytes(std::string_view bytes) {
  if (const Column* column = NextColumn(kCallBytes, "PutBytes")) {
    // bytes_as_text is set by a SUBTYPE of "Text" in AddFieldAttribute. Such bytes are escaped
    // like ANSI text. All other bytes are written as Base64 into a reservation of exactly
    // Base64Length bytes.
    if (column->bytes_as_text) {
      AppendText(*column, bytes);
    } else {
      char* out = OpenValue(*column, internal::Base64Length(bytes.size()));
      CloseValue(internal::FormatBase64(out, reinterpret_cast<const unsigned char*>(bytes.data()),
                                        bytes.size()));
    }
  }
  EndValue();
}

}  // namespace shelvex::packet
