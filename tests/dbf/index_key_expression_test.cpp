/*
 * Checks how ClassifyKeyExpression sorts an index key into either a plain list of table columns,
 * each possibly wrapped in UPPER, or a general expression. Each KeyCase gives the expression, the
 * column types (or none), and the expected one-based column numbers and per-column case flags. An
 * empty column list means the result must be marked an expression. A separate test gives a deeply
 * nested key and requires only that the call returns an expression.
 */
#include "dbf/index_key_expression.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace shelvex::dbf {
namespace {

// Expected column numbers are one-based positions in this list, so TITLE is 4 and COPIES is 6.
const std::vector<std::string> kColumns = {"ID", "LAST", "FIRST", "TITLE", "ADDED", "COPIES"};
// One type letter per entry of kColumns, in the same order. ID and COPIES are N, so with these
// types ID+COPIES is expected to be an expression, while with no types it is two columns.
const char* const kTypes = "NCCCDN";

struct KeyCase {
  const char* expression;
  const char* types;         // "" when the caller does not know them
  std::vector<int> columns;  // empty: an expression
  std::vector<bool> case_insensitive;
};

// Shows each parameterized case in test output by its expression text rather than by the raw bytes
// of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << '"' << c.expression << '"'; }

class ClassifyKeyExpressionTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ClassifyKeyExpressionTest, Classifies) {
  const KeyCase& c = GetParam();
  const KeyClassification key = ClassifyKeyExpression(c.expression, kColumns, c.types);
  // is_expression is tied to the expected column list being empty, so both parts of the result are
  // checked against one field.
  EXPECT_EQ(key.is_expression, c.columns.empty()) << c.expression;
  EXPECT_EQ(key.columns, c.columns) << c.expression;
  EXPECT_EQ(key.case_insensitive, c.case_insensitive) << c.expression;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ClassifyKeyExpressionTest,
    ::testing::Values(
        // Columns, ignoring the case of names and the blanks around them.
        KeyCase{"TITLE", "", {4}, {false}}, KeyCase{"title", "", {4}, {false}},
        KeyCase{"LAST+FIRST", "", {2, 3}, {false, false}},
        KeyCase{"  Last +  first ", kTypes, {2, 3}, {false, false}},
        KeyCase{"upper(title)", "", {4}, {true}}, KeyCase{"UPPER ( TITLE )", kTypes, {4}, {true}},
        KeyCase{"UPPER(LAST)+FIRST", kTypes, {2, 3}, {true, false}},
        KeyCase{"UPPER(LAST+FIRST)", "", {2, 3}, {true, true}},
        KeyCase{"UPPER(UPPER(LAST))", "", {2}, {true}}, KeyCase{"ID", kTypes, {1}, {false}},
        KeyCase{"ADDED", kTypes, {5}, {false}},
        // Unknown types: "+" is taken as the concatenation the writer accepted.
        KeyCase{"ID+COPIES", "", {1, 6}, {false, false}},
        // Expressions.
        KeyCase{"DTOS(ADDED)", "", {}, {}}, KeyCase{"STR(ID,6)", "", {}, {}},
        KeyCase{"LEFT(LAST,3)", "", {}, {}}, KeyCase{"LAST-FIRST", "", {}, {}},
        KeyCase{"AUTHOR", "", {}, {}}, KeyCase{"LAST+AUTHOR", "", {}, {}},
        KeyCase{"ID+COPIES", kTypes, {}, {}}, KeyCase{"LAST+ID", kTypes, {}, {}},
        KeyCase{"UPPER(ID)", kTypes, {}, {}}, KeyCase{"LAST+", "", {}, {}},
        KeyCase{"+LAST", "", {}, {}}, KeyCase{"(LAST)", "", {}, {}},
        KeyCase{"UPPER(LAST", "", {}, {}}, KeyCase{"UPPER()", "", {}, {}},
        KeyCase{"BOOKS->LAST", "", {}, {}}, KeyCase{"LAST FIRST", "", {}, {}},
        KeyCase{"", "", {}, {}}, KeyCase{"   ", "", {}, {}}));

TEST(ClassifyKeyExpression, DeepNestingIsAnExpressionNotACrash) {
  std::string expression;
  // Wraps one column in 5000 levels of UPPER(; the test requires only that the call returns and
  // reports an expression.
  for (int i = 0; i < 5000; ++i) expression += "UPPER(";
  expression += "LAST";
  for (int i = 0; i < 5000; ++i) expression += ")";
  EXPECT_TRUE(ClassifyKeyExpression(expression, kColumns).is_expression);
}

}  // namespace
}  // namespace shelvex::dbf
