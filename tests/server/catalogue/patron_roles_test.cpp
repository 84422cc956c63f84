// Which columns of the uploaded role tables link loans, reservations and fines to items and
// borrowers, by the rule and by the account's choice; and the total of a borrower's fines.

#include "server/catalogue/internal/patron_roles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/catalogue/patron_records.h"

namespace shelvex::host::catalogue {
namespace {

using internal::PatronRoles;
using internal::RoleTables;
using internal::TableColumns;
using K = ValueKind;

// Builds an uploaded table whose parallel names and kinds vectors follow the given order; an empty
// primary_key means the table declares none.
TableColumns Table(std::vector<std::pair<std::string, ValueKind>> columns,
                   std::vector<std::size_t> primary_key = {}) {
  TableColumns table;
  table.present = true;
  for (auto& [name, kind] : columns) {
    table.names.push_back(name);
    table.kinds.push_back(kind);
  }
  table.primary_key = std::move(primary_key);
  return table;
}

// The sample library's tables as the cataloguing program names their columns.
RoleTables SampleTables() {
  // No table declares a primary key here, so every role has to be found from names, kinds and
  // positions.
  return {
      .library = Table({{"ID", K::kInteger}, {"TITLE", K::kText}, {"ISBN", K::kText}}),
      .loan = Table({{"BOOK_ID", K::kInteger},
                     {"MEMBER_ID", K::kInteger},
                     {"OUT_DATE", K::kDate},
                     {"DUE_DATE", K::kDate},
                     {"RENEWED", K::kBoolean}}),
      .reserve =
          Table({{"BOOK_ID", K::kInteger}, {"MEMBER_ID", K::kInteger}, {"PLACED", K::kDate}}),
      .borrowers = Table({{"ID", K::kInteger}, {"NAME", K::kText}, {"PHONE", K::kText}}),
      .fines = Table({{"MEMBER_ID", K::kInteger}, {"AMOUNT", K::kDecimal}, {"REASON", K::kText}})};
}

using Position = std::optional<std::size_t>;

TEST(PatronRoles, TheRuleFindsTheSampleLibrarysColumns) {
  // The empty second argument means the account has made no choices.
  const PatronRoles roles = internal::ResolvePatronRoles(SampleTables(), {});
  // item and card are each table's ID at 0. loan_due is DUE_DATE at 3, not OUT_DATE at 2, though
  // both are dates.
  EXPECT_EQ(roles.item, Position(0));
  EXPECT_EQ(roles.card, Position(0));
  EXPECT_EQ(roles.check, std::nullopt) << "no second value without the account's choice";
  EXPECT_EQ(roles.loan_item, Position(0));
  EXPECT_EQ(roles.loan_card, Position(1));
  EXPECT_EQ(roles.loan_due, Position(3));
  EXPECT_EQ(roles.reserve_item, Position(0));
  EXPECT_EQ(roles.reserve_card, Position(1));
  EXPECT_EQ(roles.fines_card, Position(0));
  EXPECT_EQ(roles.fines_amount, Position(1));
  EXPECT_TRUE(roles.notes.empty());
}

TEST(PatronRoles, KeysAndNamesDecideBeforeWordsAndPlaces) {
  struct Case {
    const char* label;
    RoleTables tables;
    const char* role;
    Position expected;
  };
  // Copies the sample tables and applies one change, so each case differs from the sample only
  // where it says.
  auto with = [](auto change) {
    RoleTables tables = SampleTables();
    change(tables);
    return tables;
  };
  const Case cases[] = {
      {"the library's primary key is the item key",
       with([](RoleTables& t) { t.library.primary_key = {2}; }), "item", 2},
      {"a loan column named as the item key", with([](RoleTables& t) {
         t.library.primary_key = {2};
         // ISBN, the library's key column, is found in the loans at 1 by its name, ahead of the
         // integer MEMBER_ID at 0.
         t.loan = Table({{"MEMBER_ID", K::kInteger}, {"ISBN", K::kText}, {"DUE", K::kDate}});
       }),
       "loan.item", 1},
      {"a loan column named as the card number, not the item's", with([](RoleTables& t) {
         t.borrowers = Table({{"CARDNO", K::kText}, {"NAME", K::kText}});
         // CARDNO is picked at 2 because it has the name of the borrowers' first column, although
         // ITEM, the first integer, comes earlier.
         t.loan = Table({{"ITEM", K::kInteger}, {"X", K::kText}, {"CARDNO", K::kText}});
       }),
       "loan.card", 2},
      {"without words, the item is the first column and the borrower the next",
       with([](RoleTables& t) {
         t.loan = Table({{"A", K::kInteger}, {"B", K::kInteger}, {"C", K::kDate}});
       }),
       "loan.card", 1},
      {"a date named RETURN_BY before an earlier date", with([](RoleTables& t) {
         // RETURN_BY at 2 wins by its name over LENT, the date after it.
         t.loan = Table({{"BOOK", K::kInteger},
                         {"READER", K::kInteger},
                         {"RETURN_BY", K::kDate},
                         {"LENT", K::kDate}});
       }),
       "loan.due", 2},
      {"without a due word, the last date", with([](RoleTables& t) {
         // With no due word, the last date-like column is taken: BACK at 2 is a kDateTime, so
         // date-times count as dates.
         t.loan = Table({{"BOOK", K::kInteger}, {"LENT", K::kDate}, {"BACK", K::kDateTime}});
       }),
       "loan.due", 2},
      {"a loans table without dates has no due date", with([](RoleTables& t) {
         t.loan = Table({{"BOOK", K::kInteger}, {"CARD", K::kText}});
       }),
       "loan.due", std::nullopt},
      {"an amount by its name, not the first number", with([](RoleTables& t) {
         t.fines = Table({{"MEMBER_ID", K::kInteger}, {"YEAR", K::kInteger}, {"FEE", K::kFloat}});
       }),
       "fines.amount", 2},
      {"else the first decimal that is not the card", with([](RoleTables& t) {
         // PATRON at 0 is taken as the card, N is an integer, so the amount is X at 2.
         t.fines = Table({{"PATRON", K::kDecimal}, {"N", K::kInteger}, {"X", K::kDecimal}});
       }),
       "fines.amount", 2},
      {"no table, no column", with([](RoleTables& t) { t.fines = TableColumns{}; }), "fines.card",
       std::nullopt},
  };
  for (const Case& c : cases) {
    const PatronRoles roles = internal::ResolvePatronRoles(c.tables, {});
    const std::string role = c.role;
    // Maps the role label to its field; any label not listed falls through to fines_card.
    const Position found = role == "item"           ? roles.item
                           : role == "loan.item"    ? roles.loan_item
                           : role == "loan.card"    ? roles.loan_card
                           : role == "loan.due"     ? roles.loan_due
                           : role == "fines.amount" ? roles.fines_amount
                                                    : roles.fines_card;
    EXPECT_EQ(found, c.expected) << c.label;
  }
}

TEST(PatronRoles, TheAccountsChoicesComeFirstAndAMissingOneIsNoted) {
  // Choices map a role label to a column name. "phone" finds PHONE at 2, so the names are compared
  // without regard to case. "OUT_DATE" overrides the rule's DUE_DATE, and "ISBN" overrides the
  // library's ID.
  const PatronRoles roles =
      internal::ResolvePatronRoles(SampleTables(), {{"check", "phone"},
                                                    {"loan.due", "OUT_DATE"},
                                                    {"fines.amount", "PENALTY"},
                                                    {"item", "ISBN"}});
  EXPECT_EQ(roles.check, Position(2));
  EXPECT_EQ(roles.loan_due, Position(2));
  EXPECT_EQ(roles.item, Position(2));
  EXPECT_EQ(roles.fines_amount, Position(1)) << "the rule stands in for a column that is not there";
  ASSERT_EQ(roles.notes.size(), 1u);
  EXPECT_EQ(roles.notes[0], "fines.amount: fines.xml has no column PENALTY; the rule chose AMOUNT");
}

TEST(SumAmounts, AddsDecimalsExactlyAndShowsAtLeastTwoPlaces) {
  struct Case {
    std::vector<Value> amounts;
    int decimals;
    const char* total;
  };
  // The second number is the fewest places to show: a longer scale stays ("1.125"), a smaller one
  // pads ("-3.5" plus 10 with 0 gives "6.50"), floats are summed without binary error (0.1 + 0.2
  // gives "0.30"), Null adds nothing, and an empty list gives "0.00".
  const Case cases[] = {
      {{Value::Decimal("7.75"), Value::Decimal("8.50")}, 2, "16.25"},
      {{Value::Decimal("0.10"), Value::Decimal("0.20"), Value::Decimal("0.30")}, 2, "0.60"},
      {{Value::Decimal("-3.5"), Value::Integer(10)}, 0, "6.50"},
      {{Value::Float(0.1), Value::Float(0.2)}, 0, "0.30"},
      {{Value::Decimal("1.125"), Value::Null()}, 2, "1.125"},
      {{Value::Decimal("-12.40")}, 2, "-12.40"},
      {{Value::Decimal("-0.25")}, 2, "-0.25"},
      {{}, 2, "0.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SumAmounts(c.amounts, c.decimals), c.total);
  }
}

}  // namespace
}  // namespace shelvex::host::catalogue
