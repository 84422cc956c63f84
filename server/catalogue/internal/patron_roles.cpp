/*
 * Decides which column of each uploaded table plays each part, such as the item key, card number,
 * due date or fine amount: first by the account's chosen column name, else by a fallback rule.
 * Resolver applies a choice, and when the chosen name is not a column of the table it runs the
 * rule anyway and adds a note to the result. The order of steps matters. Item and card are
 * resolved first, because their column names are what the loan and reserve rules look for. Each
 * table's item column is resolved before its card column, so that the card rule can pass over it.
 */
#include "server/catalogue/internal/patron_roles.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "server/catalogue/internal/fold_case.h"

namespace shelvex::host::catalogue::internal {

namespace {

using Position = std::optional<std::size_t>;
using Words = std::initializer_list<std::string_view>;

// Tries the word at every start offset of the name, comparing ignoring ASCII case; for example
// "Due_Date" holds "DUE" at offset 0.
bool HoldsIgnoringCase(std::string_view name, std::string_view word) {
  if (word.size() > name.size()) return false;
  for (std::size_t at = 0; at + word.size() <= name.size(); ++at) {
    if (EqualsIgnoringAsciiCase(name.substr(at, word.size()), word)) return true;
  }
  return false;
}

bool IsDate(ValueKind kind) { return kind == ValueKind::kDate || kind == ValueKind::kDateTime; }

bool IsNumber(ValueKind kind) {
  return kind == ValueKind::kInteger || kind == ValueKind::kFloat || kind == ValueKind::kDecimal;
}

// The first column of `table` other than `except` that `accept` takes.
template <typename Accept>
Position First(const TableColumns& table, Position except, Accept accept) {
  // `except` lets a card rule pass over the item column; with nullopt every column is a candidate.
  for (std::size_t i = 0; i < table.names.size(); ++i) {
    if (Position(i) != except && accept(i)) return i;
  }
  return std::nullopt;
}

Position Named(const TableColumns& table, std::string_view name, Position except = std::nullopt) {
  // NameOf gives an empty name for an unresolved item or card, and this makes that name match
  // nothing rather than a column whose name is empty.
  if (name.empty()) return std::nullopt;
  return First(table, except,
               [&](std::size_t i) { return EqualsIgnoringAsciiCase(table.names[i], name); });
}

bool HoldsAny(std::string_view name, Words words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return HoldsIgnoringCase(name, word); });
}

// The first column, apart from `except`, whose name holds any of the words; the order of `words`
// does not matter, only the order of the columns.
Position Holding(const TableColumns& table, Words words, Position except = std::nullopt) {
  return First(table, except, [&](std::size_t i) { return HoldsAny(table.names[i], words); });
}

std::string NameOf(const TableColumns& table, Position position) {
  // An empty string stands for "no column", which Named then refuses to match.
  return position ? table.names[*position] : std::string();
}

// Applies the account's choices and writes notes into `roles_`, so it must not outlive the roles
// it was built with.
class Resolver {
 public:
  Resolver(const PatronColumnChoices& choices, PatronRoles& roles)
      : choices_(choices), roles_(roles) {}

  // The account's choice for `role` in `table` (`file` names it in notes), else `rule`.
  template <typename Rule>
  Position Find(std::string_view role, const TableColumns& table, std::string_view file,
                Rule rule) {
    // A table the upload did not carry yields nullopt even when the account chose a column for it,
    // and no note is written.
    if (!table.present) return std::nullopt;
    const auto chosen = choices_.find(role);
    // With no choice, or an empty one, the rule decides silently.
    if (chosen == choices_.end() || chosen->second.empty()) return rule();
    if (Position found = Named(table, chosen->second)) return found;
    // The rule still runs after a failed choice; for "check" it gives nullopt, so the note ends at
    // the missing column's name.
    Position ruled = rule();
    roles_.notes.push_back(std::string(role) + ": " + std::string(file) + " has no column " +
                           chosen->second +
                           (ruled ? "; the rule chose " + NameOf(table, ruled) : std::string()));
    return ruled;
  }

 private:
  const PatronColumnChoices& choices_;
  PatronRoles& roles_;
};

}  // namespace

PatronRoles ResolvePatronRoles(const RoleTables& tables, const PatronColumnChoices& choices) {
  PatronRoles roles;
  Resolver resolver(choices, roles);
  // The first listed primary-key column, else column 0; for example a primary_key of {2, 0} gives
  // 2. A table with no columns gives nullopt.
  auto key_of = [](const TableColumns& table) -> Position {
    if (table.names.empty()) return std::nullopt;
    return table.primary_key.empty() ? 0 : table.primary_key.front();
  };
  roles.item =
      resolver.Find("item", tables.library, "library.xml", [&] { return key_of(tables.library); });
  roles.card = resolver.Find("card", tables.borrowers, "borrowers.xml",
                             [&] { return key_of(tables.borrowers); });
  // The rule never picks a column, so only a matching choice sets check.
  roles.check =
      resolver.Find("check", tables.borrowers, "borrowers.xml", [] { return Position(); });
  // These names let the loan and reserve tables find their key columns by name; they are empty
  // when item or card stayed unresolved.
  const std::string item_name = NameOf(tables.library, roles.item);
  const std::string card_name = NameOf(tables.borrowers, roles.card);

  // Returns a rule that captures `table` and `item_name` by reference, so it must be called before
  // this function returns, as Find does.
  auto item_column = [&](const TableColumns& table) {
    return [&table, &item_name] {
      if (Position named = Named(table, item_name)) return named;
      if (Position held = Holding(table, {"BOOK", "ITEM", "COPY"})) return held;
      // The last resort is column 0 of any non-empty table, even when no name fits.
      return table.names.empty() ? Position() : Position(0);
    };
  };
  // `item` is excluded at every step, so card never lands on the same column as item. For example,
  // loan columns BOOK_ID, MEMBER_NO and DUE with item 0 give MEMBER_NO at 1 when no column carries
  // the card's name.
  auto card_column = [&](const TableColumns& table, Position item) {
    return [&table, &card_name, item] {
      if (Position named = Named(table, card_name, item)) return named;
      if (Position held =
              Holding(table, {"MEMBER", "BORROWER", "PATRON", "CARD", "READER", "USER"}, item)) {
        return held;
      }
      // Any column but the item column; this is nullopt when the item column is the table's only
      // one.
      return First(table, item, [](std::size_t) { return true; });
    };
  };

  // loan_item must be resolved before loan_card, which is built with it as its exclusion.
  roles.loan_item = resolver.Find("loan.item", tables.loan, "loan.xml", item_column(tables.loan));
  roles.loan_card = resolver.Find("loan.card", tables.loan, "loan.xml",
                                  card_column(tables.loan, roles.loan_item));
  roles.loan_due = resolver.Find("loan.due", tables.loan, "loan.xml", [&] {
    const TableColumns& loan = tables.loan;
    // The name test applies only to date or date-time columns; a text column named DUE is not
    // taken. `kinds` is indexed in step with `names`.
    if (Position held = First(loan, std::nullopt, [&](std::size_t i) {
          return IsDate(loan.kinds[i]) && HoldsAny(loan.names[i], {"DUE", "RETURN"});
        })) {
      return held;
    }
    // Keeps overwriting, so it ends at the last date column; for example kinds Integer, Date,
    // Integer, DateTime give 3, and nullopt when there is none.
    Position last;
    for (std::size_t i = 0; i < loan.kinds.size(); ++i) {
      if (IsDate(loan.kinds[i])) last = i;
    }
    return last;
  });
  roles.reserve_item =
      resolver.Find("reserve.item", tables.reserve, "reserve.xml", item_column(tables.reserve));
  roles.reserve_card = resolver.Find("reserve.card", tables.reserve, "reserve.xml",
                                     card_column(tables.reserve, roles.reserve_item));
  roles.fines_card = resolver.Find("fines.card", tables.fines, "fines.xml",
                                   card_column(tables.fines, std::nullopt));
  roles.fines_amount = resolver.Find("fines.amount", tables.fines, "fines.xml", [&] {
    const TableColumns& fines = tables.fines;
    // fines_card is resolved first, so the amount never falls on the card column.
    if (Position held = First(fines, roles.fines_card, [&](std::size_t i) {
          return IsNumber(fines.kinds[i]) &&
                 HoldsAny(fines.names[i],
                          {"AMOUNT", "FINE", "FEE", "SUM", "TOTAL", "CHARGE", "OWED"});
        })) {
      return held;
    }
    // The fallback takes only float or decimal columns, so an integer column is chosen only by its
    // name.
    return First(fines, roles.fines_card, [&](std::size_t i) {
      return fines.kinds[i] == ValueKind::kFloat || fines.kinds[i] == ValueKind::kDecimal;
    });
  });
  return roles;
}

}  // namespace shelvex::host::catalogue::internal
