#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue/value.h"

namespace shelvex::host::catalogue {

// A column as the packet's FIELD element describes it.
struct PacketColumn {
  std::string name;        // "attrname": the bytes the rows' attributes are named by
  std::string field_name;  // the table's own name for it, UTF-8 ("fieldname" when the writer had
                           // to change it for XML, else "attrname")
  std::string field_type;  // "string", "i4", "bin.hex", ...
  ValueKind kind = ValueKind::kText;
  std::string subtype;  // "Text", "Money", "FixedChar", ...; empty when the column has none
  int width = 0;        // "WIDTH"; 0 when absent
  int decimals = 0;     // "DECIMALS"; 0 when absent
  bool read_only = false;
  bool required = false;
  bool hidden = false;
  bool link_field = false;
};

// A table-level attribute: an attribute of PARAMS or a PARAM child, in file order. A packet may
// carry several of one name (one "UNIQUE_KEY" per unique index).
struct DatasetAttribute {
  std::string name;
  std::string value;  // UTF-8, as written ("1 3" for a key array)
};

struct PacketMetadata {
  std::vector<PacketColumn> columns;
  std::vector<DatasetAttribute> attributes;
  std::string code_page;  // the code page the text was read in

  // The 0-based columns of "PRIMARY_KEY" (case and order flags dropped); empty when there is none.
  std::vector<std::size_t> PrimaryKey() const;
  // The column whose field name (else row name) equals `name` ignoring ASCII case.
  std::optional<std::size_t> FindColumn(std::string_view name) const;
};

// Reads an XML data packet file as the client writes it, row by row, with memory bounded by the
// largest row rather than the file: the column list is parsed as a document, the rows by a pull
// reader. Takes what the writer produces even where it is not well-formed XML: several attributes
// of one name on PARAMS, raw control bytes in values. Text values are read in `code_page` (an ICU
// converter name) and handed out as UTF-8; a prolog that declares an encoding, or a UTF-8
// byte-order mark, overrides it. Row attributes are matched to columns by name, never by position:
// a column missing from a row is a null, an attribute that names no column is ignored.
//
// Every fault throws Error "<label>: <where>: <cause>", e.g. "library.xml: row 12, column PRICE:
// "1,5" is not a number", or "library.xml: the file ends inside row 3". One thread at a time.
class PacketReader final {
 public:
  // Opens `path`; `label` names it in messages (its file name when empty). Reads the column list.
  PacketReader(const std::filesystem::path& path, std::string_view code_page,
               std::string label = {});
  ~PacketReader();
  PacketReader(const PacketReader&) = delete;
  PacketReader& operator=(const PacketReader&) = delete;

  const PacketMetadata& metadata() const;
  const std::string& label() const;

  // Reads the next row into `values`, one per column (resized to fit); false after the last row,
  // once the end of the packet has been checked.
  bool Next(std::vector<Value>& values);
  // The rows read so far.
  std::uint64_t row_count() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace shelvex::host::catalogue
