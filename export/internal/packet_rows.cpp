/*
 * Writes a table's live records into a packet writer as rows, one value per mapped column.
 * PutValue picks the writer's Put call from the column's value form. PutAllRows either streams
 * records in file order or, when a default order is given, takes two passes. The first pass
 * collects the record numbers and one sort key column per key field. The records are then
 * revisited by number in sorted order. Both paths report progress through the optional callback.
 */
#include "export/internal/packet_rows.h"

#include <cmath>
#include <string>

#include "dbf/dbf_table.h"
#include "export/data_packet_keys.h"
#include "export/field_mapping.h"
#include "packet/data_packet_writer.h"
#include "packet/row_order.h"
#include "platform/calendar.h"
#include "platform/error.h"

namespace shelvex::exporting::internal {

namespace {

// Often enough for a progress bar, rarely enough to cost nothing.
constexpr std::uint32_t kProgressStep = 4096;

// Splits a millisecond count into whole days and the time of day. floor keeps the time of day in
// [0, one day) for negative inputs too, so -1 becomes day -1 at 23:59:59.999. For 2 days plus
// 3'723'456 ms: fraction 456, then 3723 s give second 3, minute 2, hour 1. The fraction field
// receives the milliseconds, 0 to 999.
packet::SqlTimeStamp TimeStampFromMilliseconds(double milliseconds) {
  constexpr double kDay = 86'400'000.0;
  const double days = std::floor(milliseconds / kDay);
  std::int64_t of_day = static_cast<std::int64_t>(milliseconds - days * kDay);
  int year = 0, month = 0, day = 0;
  platform::CivilFromDays(static_cast<int>(days), year, month, day);
  packet::SqlTimeStamp stamp;
  stamp.year = static_cast<std::uint16_t>(year);
  stamp.month = static_cast<std::uint16_t>(month);
  stamp.day = static_cast<std::uint16_t>(day);
  stamp.fraction = static_cast<std::uint32_t>(of_day % 1000);
  of_day /= 1000;
  stamp.second = static_cast<std::uint16_t>(of_day % 60);
  stamp.minute = static_cast<std::uint16_t>(of_day / 60 % 60);
  stamp.hour = static_cast<std::uint16_t>(of_day / 3600);
  return stamp;
}

// A null value is written as null whatever the column's form.
void PutValue(packet::DataPacketWriter& writer, const ColumnMapping& mapping,
              const dbf::FieldValue& value) {
  if (value.is_null) {
    writer.PutNull();
    return;
  }
  switch (mapping.form) {
    // A column the packet has no form for gets a null in every row.
    case ValueForm::kNone:
      writer.PutNull();
      return;
    case ValueForm::kInteger:
      writer.PutInteger(value.integer);
      return;
    case ValueForm::kDate:
      writer.PutDate(static_cast<std::int32_t>(value.integer));
      return;
    case ValueForm::kBoolean:
      writer.PutBoolean(value.integer != 0);
      return;
    case ValueForm::kFloat:
      writer.PutFloat(value.number);
      return;
    case ValueForm::kTime:
      writer.PutTime(static_cast<std::int32_t>(value.integer));
      return;
    case ValueForm::kDateTime:
      writer.PutDateTime(value.number);
      return;
    case ValueForm::kTimeStamp:
      writer.PutTimeStamp(TimeStampFromMilliseconds(value.number));
      return;
    // The decimal is parsed from the value's text bytes.
    case ValueForm::kDecimal:
      writer.PutDecimal(packet::PackedDecimal::FromText(std::string(value.bytes)));
      return;
    case ValueForm::kText:
    case ValueForm::kBytes:
      // Only blob mappings set empty_is_null, so an empty string field still goes in as an empty
      // text.
      if (mapping.empty_is_null && value.bytes.empty()) {
        writer.PutNull();
      } else if (mapping.form == ValueForm::kText) {
        writer.PutText(value.bytes);
      } else {
        writer.PutBytes(value.bytes);
      }
      return;
  }
}

// Mapping i is paired with field i, so `mappings` must follow the table's field order.
void PutRow(packet::DataPacketWriter& writer, dbf::DbfTable& table,
            const std::vector<ColumnMapping>& mappings) {
  writer.BeginRow();
  for (std::size_t i = 0; i < mappings.size(); ++i) PutValue(writer, mappings[i], table.Value(i));
}

// The key kind mirrors the value form: floats, date-times and timestamps compare as doubles; text,
// bytes and decimals as their byte strings; integers, booleans, dates and times as integers.
void AddSortKey(packet::SortKeyColumn& key, const ColumnMapping& mapping,
                const dbf::FieldValue& value) {
  if (value.is_null || mapping.form == ValueForm::kNone) {
    key.AddNull();
    return;
  }
  switch (mapping.form) {
    case ValueForm::kFloat:
    case ValueForm::kDateTime:
    case ValueForm::kTimeStamp:
      key.AddFloat(value.number);
      return;
    case ValueForm::kText:
    case ValueForm::kBytes:
    case ValueForm::kDecimal:
      key.AddString(value.bytes);
      return;
    default:
      key.AddInteger(value.integer);
      return;
  }
}

}  // namespace

// Both paths begin by calling First and then walk the records with Next.
void PutAllRows(packet::DataPacketWriter& writer, dbf::DbfTable& table,
                const std::vector<ColumnMapping>& mappings,
                const std::vector<std::uint32_t>& default_order, const ExportProgress& progress,
                const RecordVisitor& each_record) {
  table.First();
  // Without a key the rows go out in file order. Progress is reported when the record number is a
  // multiple of 4096, and once more with total of total at the end.
  if (default_order.empty()) {
    const std::uint32_t total = table.record_count();
    while (table.Next()) {
      PutRow(writer, table, mappings);
      if (each_record) each_record(table);
      if (progress && table.record_number() % kProgressStep == 0)
        progress(table.record_number(), total);
    }
    if (progress) progress(total, total);
    return;
  }

  std::vector<packet::SortKeyColumn> keys;
  std::vector<std::size_t> key_fields;
  // The masked bits of each element give a 1-based column position, so position 3 selects field
  // index 2. Zero or a position beyond the column count throws before anything is read.
  for (const std::uint32_t element : default_order) {
    const std::size_t position = element & packet::kKeyPositionMask;
    if (position == 0 || position > mappings.size()) {
      throw Error("sort key names column " + std::to_string(position) + " of " +
                  std::to_string(mappings.size()));
    }
    // The key column receives the whole element, not just its position.
    keys.emplace_back(element);
    keys.back().Reserve(table.record_count());
    key_fields.push_back(position - 1);
  }
  std::vector<std::uint32_t> record_numbers;
  record_numbers.reserve(table.record_count());
  // No row is written in this pass. Only the record numbers and the key values are kept, and
  // each_record sees each record here.
  while (table.Next()) {
    record_numbers.push_back(table.record_number());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      AddSortKey(keys[k], mappings[key_fields[k]], table.Value(key_fields[k]));
    }
    if (each_record) each_record(table);
  }

  // The order holds indices into record_numbers, not record numbers.
  const std::vector<std::uint32_t> order = packet::SortedRowOrder(record_numbers.size(), keys);
  const auto total = static_cast<std::uint32_t>(order.size());
  for (std::uint32_t done = 0; done < total; ++done) {
    const std::uint32_t record = record_numbers[order[done]];
    // A record that was readable in the first pass but cannot be reached now ends the export with
    // an error.
    if (!table.GoTo(record)) {
      throw Error(table.reader().file().label() + ": record " + std::to_string(record) +
                  " can no longer be read");
    }
    PutRow(writer, table, mappings);
    // Progress here counts rows written: for 10'000 rows it reports 4096, 8192 and finally 10'000.
    if (progress && (done + 1) % kProgressStep == 0) progress(done + 1, total);
  }
  if (progress) progress(total, total);
}

}  // namespace shelvex::exporting::internal
