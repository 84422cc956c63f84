#include "dbf/internal/dbf_field_kinds.h"

namespace shelvex::dbf::internal {

namespace {

using K = DbfFieldKind;

// The letters of the table's own family.
DbfFieldKind KindInFamily(DbfFamily family, char type) {
  switch (type) {
    case 'C':
      return K::kCharacter;
    case 'N':
      return K::kNumeric;
    case 'L':
      return K::kLogical;
    default:
      break;
  }
  // dBase II knows nothing else.
  if (family == DbfFamily::kDbase2) return K::kUnknown;
  switch (type) {
    case 'F':
      return K::kFloat;
    case 'D':
      return K::kDate;
    case 'M':
      return K::kMemo;
    case 'G':
      return K::kOle;
    default:
      break;
  }
  switch (family) {
    case DbfFamily::kDbase2:
      return K::kUnknown;
    case DbfFamily::kDbase:
      return type == 'B' ? K::kBinary : K::kUnknown;
    case DbfFamily::kDbase7:
      switch (type) {
        case 'B':
          return K::kBinary;
        case 'I':
          return K::kLong;
        case '+':
          return K::kAutoIncrement;
        case 'O':
          return K::kDouble7;
        case '@':
          return K::kTimestamp7;
        default:
          return K::kUnknown;
      }
    case DbfFamily::kFoxPro:
      return type == 'P' ? K::kPicture : K::kUnknown;
    case DbfFamily::kVisualFoxPro:
      switch (type) {
        case 'P':
          return K::kPicture;
        case 'W':
          return K::kBinary;
        case 'I':
          return K::kInteger;
        case 'Y':
          return K::kCurrency;
        case 'B':
          return K::kDouble;
        case 'T':
          return K::kDateTime;
        case 'V':
          return K::kVarchar;
        case 'Q':
          return K::kVarbinary;
        case '0':
          return K::kNullFlags;
        default:
          return K::kUnknown;
      }
  }
  return K::kUnknown;
}

// Letters that other programs put into tables of another family (FoxPro's currency in a dBase III
// table, a dBase 7 double in a Visual FoxPro one), as the family that owns each writes it: Visual
// FoxPro first, whose little-endian 'I' is how such writers use that letter, then dBase 7.
DbfFieldKind KindOfForeignLetter(char type) {
  for (const DbfFamily owner : {DbfFamily::kVisualFoxPro, DbfFamily::kDbase7}) {
    const DbfFieldKind kind = KindInFamily(owner, type);
    if (kind != K::kUnknown) return kind;
  }
  return K::kUnknown;
}

}  // namespace

DbfFieldKind ClassifyField(DbfFamily family, char type, std::uint32_t length) {
  // Memo pointers are 10 or 4 bytes long: an 8-byte 'B' is Visual FoxPro's double whatever the
  // family.
  if (type == 'B' && length == 8 && family != DbfFamily::kDbase2) return K::kDouble;
  const DbfFieldKind own = KindInFamily(family, type);
  if (own != K::kUnknown || family == DbfFamily::kDbase2) return own;
  const DbfFieldKind foreign = KindOfForeignLetter(type);
  const AllowedLength allowed = AllowedLengths(foreign);
  if (allowed.first != 0 && length != allowed.first && length != allowed.second) return K::kUnknown;
  return foreign;
}

AllowedLength AllowedLengths(DbfFieldKind kind) {
  switch (kind) {
    // A Go library declares dates 10 bytes long; the date is in the first 8.
    case K::kDate:
      return {8, 10};
    case K::kLogical:
      return {1, 1};
    // Memo block numbers: ten digits in dBase and FoxPro 2, a 32-bit integer in Visual FoxPro.
    case K::kMemo:
    case K::kBinary:
    case K::kOle:
    case K::kPicture:
      return {10, 4};
    case K::kLong:
    case K::kAutoIncrement:
    case K::kInteger:
      return {4, 4};
    case K::kDouble7:
    case K::kTimestamp7:
    case K::kCurrency:
    case K::kDouble:
    case K::kDateTime:
      return {8, 8};
    default:
      return {};
  }
}

}  // namespace shelvex::dbf::internal
