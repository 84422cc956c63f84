/*
 * Opens a dBase or FoxPro table through DbfReader and serves each field's value in the current
 * record, cached per field until the cursor moves. Both constructors end in Build, which makes the
 * text converter from the table's language driver, builds the field definitions with converted
 * names, and marks which fields need recoding. First, Next and GoTo bump generation_, and Value
 * compares a slot's generation with it to decide whether to reread the column, so a returned
 * reference stays valid only until the next cursor move.
 */
#include "dbf/dbf_table.h"

#include "dbf/internal/dbf_text_converter.h"
#include "platform/error.h"
#include "platform/folder.h"

namespace shelvex::dbf {

DbfTable::DbfTable(const std::filesystem::path& data_folder, std::string_view table_name) {
  if (table_name.empty()) throw Error("Missing TableName property");
  const auto found = platform::FindIgnoringCase(data_folder, table_name);
  if (!found) {
    throw Error(std::string(table_name) + ": the table file does not exist in " +
                data_folder.string());
  }
  // The found table file gives its companion files, and their driver type decides whether the
  // table may be read at all.
  files_ = FindTableFiles(*found);
  driver_type_ = files_.driver_type();
  if (driver_type_ != DriverType::kDbase && driver_type_ != DriverType::kFoxPro) {
    throw Error(std::string(table_name) + ": only dBase tables can be read, not driver type " +
                std::string(DriverTypeName(driver_type_)));
  }
  reader_ = std::make_unique<DbfReader>(files_);
  Build();
}

DbfTable::DbfTable(std::string table_name, std::string table, std::optional<std::string> memo) {
  if (table_name.empty()) throw Error("Missing TableName property");
  reader_ = std::make_unique<DbfReader>(std::move(table_name), std::move(table), std::move(memo));
  // A table given as bytes has no TableFiles, so FoxPro is inferred from an .fpt memo extension
  // with a memo file present; otherwise driver_type_ keeps its kDbase default.
  if (reader_->file().memo_extension() == ".fpt" && reader_->memo_file() != nullptr)
    driver_type_ = DriverType::kFoxPro;
  Build();
}

DbfTable::~DbfTable() = default;

void DbfTable::Build() {
  text_ = std::make_unique<internal::DbfTextConverter>(reader_->language_driver());
  fields_ = BuildFieldDefs(reader_->columns(), reader_->validity(),
                           [this](std::string_view name) { return text_->ToAnsiUtf8(name); });
  slots_.resize(fields_.size());
  const std::vector<ColumnDescription>& columns = reader_->columns();
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const TFieldType type = fields_[i].data_type;
    // field_no is a 1-based column number, so field_no 3 reads columns[2].
    const bool untranslated =
        columns[static_cast<std::size_t>(fields_[i].field_no) - 1].untranslated;
    // Only string and memo fields are recoded, and only when their column is not marked
    // untranslated and the converter changes bytes at all.
    slots_[i].convert_text =
        (type == ftString || type == ftMemo) && !untranslated && !text_->IsIdentity();
  }
}

const FieldDef* DbfTable::FindField(std::string_view name) const {
  for (const FieldDef& field : fields_) {
    if (platform::EqualsIgnoringAsciiCase(field.name, name)) return &field;
  }
  return nullptr;
}

std::optional<std::uint32_t> DbfTable::lcid() const {
  const auto& driver = reader_->language_driver();
  if (!driver) return std::nullopt;
  return driver->lcid;
}

void DbfTable::First() {
  reader_->Rewind();
  ++generation_;
}

bool DbfTable::Next() {
  ++generation_;
  return reader_->Next();
}

bool DbfTable::GoTo(std::uint32_t number) {
  ++generation_;
  return reader_->GoTo(number);
}

const FieldValue& DbfTable::Value(std::size_t index) {
  if (index >= slots_.size())
    throw Error(reader_->file().label() + ": there is no field " + std::to_string(index));
  Slot& slot = slots_[index];
  // Already read at this cursor position: return the cached value without touching the record
  // again.
  if (slot.generation == generation_) return slot.value;
  const FieldDef& field = fields_[index];
  slot.value = FieldValue{};
  // A field with children yields an empty value; text is copied and recoded only when ReadColumn
  // succeeded, the field needs conversion and the converter would change these bytes.
  if (field.children.empty() && reader_->ReadColumn(field.field_no, slot.value, slot.buffer) &&
      slot.convert_text && !text_->Keeps(slot.value.bytes)) {
    // Convert in place: a memo is already in the slot's buffer, a string still points into the
    // record.
    if (slot.value.bytes.data() != slot.buffer.data()) slot.buffer.assign(slot.value.bytes);
    text_->ToAnsi(slot.buffer);
    slot.value.bytes = slot.buffer;
  }
  // Stamping after the read means a repeat call at the same position returns this value, null or
  // not, without reading again.
  slot.generation = generation_;
  return slot.value;
}

}  // namespace shelvex::dbf
