/*
 * Maps Values to SQLite bindings and back, giving each kind a storage form that LoadValue reverses
 * when told the column's kind. A date is stored as the integer year*10000 + month*100 + day. A
 * date-time is that number times the milliseconds in a day, plus the milliseconds into the day. A
 * non-finite float is stored as text.
 */
#include "server/catalogue/internal/schema.h"

#include <cmath>

#include "server/catalogue/internal/sqlite.h"
#include "server/catalogue/internal/value_forms.h"

namespace shelvex::host::catalogue::internal {

namespace {

constexpr std::int64_t kDay = 86'400'000;

std::int64_t DateNumber(const CivilDate& date) {
  // For example, month 3 and day 7 add 307 to year*10000, so integer order follows date order for
  // non-negative years.
  return std::int64_t{date.year} * 10000 + date.month * 100 + date.day;
}

CivilDate DateOfNumber(std::int64_t number) {
  // Reverses DateNumber by division and remainder.
  return {static_cast<int>(number / 10000), static_cast<int>(number / 100 % 100),
          static_cast<int>(number % 100)};
}

}  // namespace

// For example, position 3 gives the SQL column name "c3".
std::string ColumnSqlName(std::size_t position) { return "c" + std::to_string(position); }

// Only text, integer and decimal columns count as searchable; dates, floats, booleans and bytes do
// not.
bool IsSearchable(ValueKind kind) {
  return kind == ValueKind::kText || kind == ValueKind::kInteger || kind == ValueKind::kDecimal;
}

void BindValue(Statement& statement, int index, const Value& value) {
  switch (value.kind) {
    case ValueKind::kNull:
      statement.BindNull(index);
      return;
    case ValueKind::kInteger:
    case ValueKind::kBoolean:
      statement.Bind(index, value.integer);
      return;
    case ValueKind::kFloat:
      if (std::isfinite(value.number)) {
        statement.Bind(index, value.number);
      } else {
        // NaN and the infinities are written as text, and LoadValue reads them back through
        // ParseFloat.
        statement.BindText(index, std::isnan(value.number) ? "nan"
                                  : value.number > 0       ? "inf"
                                                           : "-inf");
      }
      return;
    case ValueKind::kDate:
      statement.Bind(index, DateNumber(value.date));
      return;
    case ValueKind::kTime:
      statement.Bind(index, std::int64_t{value.milliseconds});
      return;
    case ValueKind::kDateTime:
      // For example, a date number N with 3,600,000 ms stores N*86,400,000 + 3,600,000; LoadValue
      // splits it with / and %.
      statement.Bind(index, DateNumber(value.date) * kDay + value.milliseconds);
      return;
    case ValueKind::kDecimal:
    case ValueKind::kText:
      statement.BindTextRef(index, value.text);
      return;
    case ValueKind::kBytes:
      statement.BindBlobRef(index, value.text);
      return;
  }
}

Value LoadValue(const Statement& statement, int column, ValueKind kind) {
  if (statement.IsNull(column)) return Value::Null();
  switch (kind) {
    case ValueKind::kInteger:
      return Value::Integer(statement.Integer(column));
    case ValueKind::kBoolean:
      // Any nonzero integer reads back as true.
      return Value::Boolean(statement.Integer(column) != 0);
    case ValueKind::kFloat: {
      // Asked before reading: reading a column as a number converts what it holds.
      double number = 0;
      if (statement.IsText(column)) {
        // A text cell is the non-finite form BindValue wrote. ParseFloat's result is not checked,
        // so text it rejects loads as 0.
        ParseFloat(statement.Text(column), number);
      } else {
        number = statement.Float(column);
      }
      return Value::Float(number);
    }
    case ValueKind::kDate:
      return Value::Date(DateOfNumber(statement.Integer(column)));
    case ValueKind::kTime:
      return Value::Time(static_cast<std::int32_t>(statement.Integer(column)));
    case ValueKind::kDateTime: {
      const std::int64_t number = statement.Integer(column);
      // Division gives the date number and the remainder gives the milliseconds, reversing the
      // BindValue encoding.
      return Value::DateTime(DateOfNumber(number / kDay), static_cast<std::int32_t>(number % kDay));
    }
    case ValueKind::kDecimal:
      return Value::Decimal(std::string(statement.Text(column)));
    case ValueKind::kText:
      return Value::Text(std::string(statement.Text(column)));
    case ValueKind::kBytes:
      return Value::Bytes(std::string(statement.Blob(column)));
    // A column declared null has no stored form, so it loads as null.
    case ValueKind::kNull:
      break;
  }
  return Value::Null();
}

}  // namespace shelvex::host::catalogue::internal
