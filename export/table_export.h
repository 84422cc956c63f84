#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The table export: the glue between two libraries that know nothing of each other, the dBase
// reader (dbf/) and the XML data packet writer (packet/).
//
// A field crosses four vocabularies on its way from the table file into the packet, and each
// mapping lives in one place:
//   1. the type letter of the table's field descriptor, read per family of tables as a
//      DbfFieldKind (dbf/dbf_file.h; ClassifyField in dbf/internal/dbf_field_kinds.cpp);
//   2. the database engine's logical type and subtype of a column (dbf/dbf_columns.h; the type
//      table in dbf/dbf_columns.cpp);
//   3. the data access layer's TFieldType of a field (dbf/field_type.h; FieldTypeOf in
//      dbf/table_fields.cpp), which layout definition files store as well;
//   4. the packet's type code, field attributes and value form of a column (packet/packet_types.h;
//      MapField in export/field_mapping.cpp).
// A value takes the same road: DbfReader::ReadColumn decodes it in the engine's form (ColumnValue),
// DbfTable::Value converts its text to the ANSI code page, and PutValue in
// export/internal/packet_rows.cpp hands it to the writer's Put call of its value form. The keys go
// from the production index's tags (dbf/index_reader.h) to the packet's key attributes in
// export/data_packet_keys.cpp.

namespace shelvex::exporting {

// Writes the dBase table `table_file_name` of `data_folder` (ending in "/") as one XML data packet
// file at `output_path`. When the output file's name is exactly "library.xml", the catalogue's
// categories (the values of its "CATEGORY" field, de-duplicated and ordered without regard to case)
// also go to "cat.txt" beside it.
//
// Every failure throws shelvex::Error carrying the message: a table that cannot be read, or whose
// file holds fewer whole records than its header says, leaves no file behind; a failure while the
// XML is written leaves an empty or incomplete file of that name; a failure in the category steps
// leaves the complete XML file and no (or an incomplete) category file. Keeps no state between
// calls.
//
// `progress`, when set, is called now and then on the calling thread with the records done so far
// and the records to do, for a progress display. What it throws ends the export and reaches the
// caller; no file is written then.
using ExportProgress = std::function<void(std::uint32_t done, std::uint32_t total)>;

void ExportTableToXml(const std::string& data_folder, const std::string& table_file_name,
                      const std::string& output_path, const ExportProgress& progress = {});

}  // namespace shelvex::exporting
