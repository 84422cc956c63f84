#pragma once

#include <string>
#include <vector>

namespace shelvex::host::demo {

// The demonstration library's files are written as a manager on a western Windows writes them:
// 8-bit text in windows-1252, CR LF lines, tables as XML data packets.

// A column of a packet: its name and the FIELD element's attributes after attrname
// ("fieldtype=\"i4\"").
struct PacketField {
  std::string name;
  std::string attributes;
};

// A table as the client's packet writer writes it, its first column the primary key; `rows` hold
// UTF-8 texts, one per field, as the packet writes them ("20240314" for a date).
std::string DataPacket(const std::vector<PacketField>& fields,
                       const std::vector<std::vector<std::string>>& rows);

// `lines` as a text file of the manager's.
std::string AnsiLines(const std::vector<std::string>& lines);

// The field names file of a table.
std::string FieldNamesFile(const std::vector<PacketField>& fields);

}  // namespace shelvex::host::demo
