/*
 * Reads loans, reservations, borrower sign-in and fines from the role tables of catalogue.db,
 * behind the PatronRecords interface. The constructor decides once which tables exist and which
 * columns meta names for each role. It prepares one statement for each query it can answer; a null
 * statement means that query is unavailable, and its method returns empty or false. Column kinds
 * come from packet_columns, so LoadValue reads each value as the packet declared it. Each method
 * resets its statement before binding and again after reading, so the statements are reused from
 * call to call.
 */
#include "server/catalogue/internal/patron_reader.h"

#include <algorithm>
#include <string>
#include <tuple>

#include "server/catalogue/internal/fold_case.h"
#include "server/catalogue/internal/schema.h"
#include "server/catalogue/internal/sqlite.h"

namespace shelvex::host::catalogue::internal {

namespace {

// A role table's column as packet_columns records it; its index in a ColumnsOf vector is its
// position.
struct RoleColumn {
  std::string name;
  ValueKind kind = ValueKind::kText;
  int decimals = 0;
};

// Prepares a new statement on each call; nullopt when meta has no row for the key.
std::optional<std::int64_t> MetaValue(Database& db, std::string_view key) {
  Statement meta(db, "SELECT value FROM meta WHERE key = ?");
  meta.BindText(1, key);
  if (!meta.Step()) return std::nullopt;
  return meta.Integer(0);
}

bool HasTable(Database& db, std::string_view table) {
  // Looks only at the main schema's sqlite_master.
  Statement exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  exists.BindText(1, table);
  return exists.Step();
}

// Ordered by position, so result[i] is column i, the same index that ColumnSqlName and the meta
// entries use.
std::vector<RoleColumn> ColumnsOf(Database& db, std::string_view table) {
  Statement columns(db,
                    "SELECT field_name, kind, decimals FROM packet_columns WHERE tbl = ? "
                    "ORDER BY position");
  columns.BindText(1, table);
  std::vector<RoleColumn> result;
  while (columns.Step()) {
    result.push_back({std::string(columns.Text(0)), static_cast<ValueKind>(columns.Integer(1)),
                      static_cast<int>(columns.Integer(2))});
  }
  return result;
}

// A role-table column by its meta entry; nullopt when there is none or it is out of range.
std::optional<std::size_t> ColumnAt(Database& db, std::string_view key,
                                    const std::vector<RoleColumn>& columns) {
  // For example, a meta value of 3 with three columns is out of range and gives nullopt, as does
  // any negative value.
  const std::optional<std::int64_t> position = MetaValue(db, key);
  if (!position || *position < 0 || static_cast<std::size_t>(*position) >= columns.size()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(*position);
}

// A second value as it is compared: case folded, without any blanks.
std::string Comparable(std::string_view text) {
  std::string folded = FoldCase(text);
  // Blanks are dropped anywhere, not only at the ends, so "12 34" compares equal to "1234".
  std::erase_if(folded, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
  return folded;
}

// Equal texts, in a time that does not depend on where they differ.
bool SameText(std::string_view a, std::string_view b) {
  // A length mismatch sets difference at the start, so "abc" against "abc\0" fails even though the
  // shorter side pads with zero bytes; the loop always runs over the longer length.
  unsigned difference = a.size() == b.size() ? 0 : 1;
  const std::size_t length = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    difference |= x ^ y;
  }
  return difference == 0;
}

class SqlitePatronRecords final : public PatronRecords {
 public:
  explicit SqlitePatronRecords(Database& db) {
    // Catalogues from before the linking columns: no patron records.
    if (!MetaValue(db, kLoanDueMeta)) return;
    if (HasTable(db, kLoanTable)) {
      const std::vector<RoleColumn> columns = ColumnsOf(db, kLoanTable);
      const std::optional<std::size_t> due = ColumnAt(db, kLoanDueMeta, columns);
      // When meta names no due column, the statements select NULL, so loans are still found but
      // their due values load as kNull.
      due_kind_ = due ? columns[*due].kind : ValueKind::kNull;
      const std::string due_sql = due ? ColumnSqlName(*due) : "NULL";
      loans_by_item_ = std::make_unique<Statement>(
          db, "SELECT " + due_sql + " FROM loan WHERE item_key = ? ORDER BY rowid");
      loans_by_card_ = std::make_unique<Statement>(
          db, "SELECT item_key, " + due_sql + " FROM loan WHERE card = ? ORDER BY rowid");
    }
    if (HasTable(db, kReserveTable)) {
      reserved_ = std::make_unique<Statement>(db, "SELECT 1 FROM reserve WHERE item_key = ?");
      reservations_by_card_ = std::make_unique<Statement>(
          db,
          "SELECT item_key FROM reserve WHERE card = ? AND item_key IS NOT NULL "
          "ORDER BY rowid");
    }
    if (HasTable(db, kBorrowersTable)) {
      const std::vector<RoleColumn> columns = ColumnsOf(db, kBorrowersTable);
      // Sign-in needs the second-value column; without it borrower_ stays null and CanSignIn is
      // false.
      if (const std::optional<std::size_t> check = ColumnAt(db, kCheckMeta, columns)) {
        check_kind_ = columns[*check].kind;
        check_name_ = columns[*check].name;
        // When several rows hold the card, the first one by rowid is used.
        borrower_ = std::make_unique<Statement>(db, "SELECT card, " + ColumnSqlName(*check) +
                                                        " FROM borrowers WHERE card = ? "
                                                        "ORDER BY rowid LIMIT 1");
      }
    }
    if (HasTable(db, kFinesTable)) {
      // The column that names the borrower says nothing the borrower does not know.
      const std::vector<RoleColumn> columns = ColumnsOf(db, kFinesTable);
      const std::optional<std::size_t> card = ColumnAt(db, kFinesCardMeta, columns);
      const std::optional<std::size_t> amount = ColumnAt(db, kFinesAmountMeta, columns);
      // The leading NULL shifts the fine columns to result positions 1 onward, matching the i + 1
      // in FinesOf.
      std::string select = "SELECT NULL";
      for (std::size_t i = 0; i < columns.size(); ++i) {
        // For example, columns card, date, amount with card at 0 and amount at 2 give
        // fine_columns_ date, amount and fine_amount_ 1; with no card entry in meta, no column is
        // skipped.
        if (card == i) continue;
        if (amount == i) fine_amount_ = fine_columns_.size();
        fine_columns_.push_back(columns[i]);
        select += ", " + ColumnSqlName(i);
      }
      fines_by_card_ =
          std::make_unique<Statement>(db, select + " FROM fines WHERE card = ? ORDER BY rowid");
    }
  }

  bool HasLoans() const override { return loans_by_item_ != nullptr; }
  bool HasReservations() const override { return reserved_ != nullptr; }
  bool CanSignIn() const override { return borrower_ != nullptr; }
  std::string SecondValueName() const override { return check_name_; }

  std::vector<ItemState> States(const std::vector<std::string>& keys) override {
    std::vector<ItemState> states(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (loans_by_item_) {
        Statement& loans = *loans_by_item_;
        loans.Reset();
        loans.BindText(1, keys[i]);
        // Any loan row marks the item on loan; due keeps the earliest non-null due date among the
        // rows.
        while (loans.Step()) {
          states[i].on_loan = true;
          const Value due = LoadValue(loans, 0, due_kind_);
          if (!due.is_null() && (states[i].due.is_null() || Earlier(due, states[i].due))) {
            states[i].due = due;
          }
        }
        loans.Reset();
      }
      if (reserved_) {
        reserved_->Reset();
        reserved_->BindText(1, keys[i]);
        states[i].reserved = reserved_->Step();
        reserved_->Reset();
      }
    }
    return states;
  }

  std::optional<std::string> SignIn(std::string_view card, std::string_view second) override {
    // A blank second value or card, after folding or trimming, never signs in.
    const std::string given = Comparable(second);
    card = TrimBlanks(card);
    if (!borrower_ || card.empty() || given.empty()) return std::nullopt;
    Statement& borrower = *borrower_;
    borrower.Reset();
    borrower.BindText(1, card);
    std::optional<std::string> signed_in;
    if (borrower.Step()) {
      // The stored value is compared as its display text, so a number or date matches the text it
      // shows; an empty stored value never matches.
      const std::string stored = Comparable(DisplayText(LoadValue(borrower, 1, check_kind_)));
      // The card returned is the one read from the row.
      if (!stored.empty() && SameText(stored, given)) signed_in = std::string(borrower.Text(0));
    }
    borrower.Reset();
    return signed_in;
  }

  std::vector<PatronLoan> LoansOf(std::string_view card) override {
    std::vector<PatronLoan> loans;
    if (!loans_by_card_) return loans;
    Statement& rows = *loans_by_card_;
    rows.Reset();
    rows.BindText(1, card);
    while (rows.Step()) {
      // Loans with no item key are skipped.
      if (rows.IsNull(0)) continue;
      loans.push_back({std::string(rows.Text(0)), LoadValue(rows, 1, due_kind_)});
    }
    rows.Reset();
    return loans;
  }

  std::vector<std::string> ReservationsOf(std::string_view card) override {
    std::vector<std::string> keys;
    if (!reservations_by_card_) return keys;
    Statement& rows = *reservations_by_card_;
    rows.Reset();
    rows.BindText(1, card);
    while (rows.Step()) keys.emplace_back(rows.Text(0));
    rows.Reset();
    return keys;
  }

  PatronFines FinesOf(std::string_view card) override {
    PatronFines fines;
    if (!fines_by_card_) return fines;
    for (const RoleColumn& column : fine_columns_) fines.columns.push_back(column.name);
    // An index into fines.columns, which omits the card column, not into the table's own columns.
    fines.amount = fine_amount_;
    Statement& rows = *fines_by_card_;
    rows.Reset();
    rows.BindText(1, card);
    std::vector<Value> amounts;
    while (rows.Step()) {
      std::vector<Value> row;
      for (std::size_t i = 0; i < fine_columns_.size(); ++i) {
        row.push_back(LoadValue(rows, static_cast<int>(i) + 1, fine_columns_[i].kind));
      }
      if (fine_amount_) amounts.push_back(row[*fine_amount_]);
      fines.rows.push_back(std::move(row));
    }
    rows.Reset();
    if (fine_amount_) {
      fines.amount_decimals = fine_columns_[*fine_amount_].decimals;
      // The total is summed at the amount column's declared decimals.
      fines.total = SumAmounts(amounts, fines.amount_decimals);
    }
    return fines;
  }

 private:
  static bool Earlier(const Value& a, const Value& b) {
    // Values of different kinds never count as earlier, so the due date found first stays;
    // otherwise year, month, day and then milliseconds are compared in order.
    if (a.kind != b.kind) return false;
    return std::tie(a.date.year, a.date.month, a.date.day, a.milliseconds) <
           std::tie(b.date.year, b.date.month, b.date.day, b.milliseconds);
  }

  ValueKind due_kind_ = ValueKind::kNull;
  ValueKind check_kind_ = ValueKind::kNull;
  std::string check_name_;
  std::vector<RoleColumn> fine_columns_;
  std::optional<std::size_t> fine_amount_;
  std::unique_ptr<Statement> loans_by_item_;
  std::unique_ptr<Statement> loans_by_card_;
  std::unique_ptr<Statement> reserved_;
  std::unique_ptr<Statement> reservations_by_card_;
  std::unique_ptr<Statement> borrower_;
  std::unique_ptr<Statement> fines_by_card_;
};

}  // namespace

std::unique_ptr<PatronRecords> OpenPatronRecords(Database& db) {
  return std::make_unique<SqlitePatronRecords>(db);
}

}  // namespace shelvex::host::catalogue::internal
