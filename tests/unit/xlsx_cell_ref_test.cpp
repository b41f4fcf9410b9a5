// A1-style cell, row and area references of worksheet XML.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xlsx/cell_ref.hpp"
#include "xlsx_range_text.hpp"

namespace lorvane::xlsx {
namespace {

using E = XlsxReadError;

using testing::WarningLog;

// Letters count in base 26 with A as 1 and Z as 26, and both parts are then made zero-based. AA10
// gives column 1 * 26 + 1 - 1 = 26 and row 9; aB7 gives column 1 * 26 + 2 - 1 = 27 and row 6, so
// letter case does not matter.
TEST(ParseCellPosition, Positions) {
    struct Case {
        std::string text;
        std::uint32_t row, column;
    };
    // The written numbers are one-based, so the last accepted row, 4294967296, needs 33 bits while
    // its index 4294967295 still fits in 32. A limit applied before the subtraction would refuse
    // that row.
    const std::vector<Case> cases = {
        {"A1", 0, 0},          {"a1", 0, 0},          {"AA10", 9, 26},        {"B3", 2, 1},
        {"Z1", 0, 25},         {"AZ1", 0, 51},        {"XFD1048576", 1048575, 16383},
        {"aB7", 6, 27},        {"A01", 0, 0},
        // Up to the last position of 32 bits, both ways; leading zeros add nothing.
        {"A4294967295", 4294967294u, 0}, {"A4294967296", 4294967295u, 0},
        {"MWLQKWV1", 0, 4294967295u},    {"A000000000000000000001", 0, 0},
        {"AAAAAAA1", 0, 321272406u},     {"A00000000000000000000000004294967296", 4294967295u, 0},
    };
    for (const auto& c : cases) {
        auto r = parse_cell_position(c.text);
        ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().message();
        EXPECT_EQ(r.value(), (CellPosition{c.row, c.column})) << c.text;
    }
}

// One refused reference and the exact error expected, payload included; the cell, row and area
// tests share it.
struct ErrorCase {
    std::string text;
    XlsxReadError error;
};

TEST(ParseCellPosition, Errors) {
    // The rows with two faults fix which one is reported: a bad character before an overflow, a
    // missing row before a column overflow, and a column overflow before a row overflow. In the
    // last row the bytes are C3 84 31 and C3 is the one named, so the scan runs from the left.
    // That literal is split because "\x841" would be read as one hex escape.
    const std::vector<ErrorCase> cases = {
        {"A0", E::RangeWithoutRow{}},
        {"A", E::RangeWithoutRow{}},
        {"", E::RangeWithoutRow{}},
        {"10", E::RangeWithoutColumn{}},
        {"0", E::RangeWithoutRow{}},  // row 0 is looked at before the column
        // Numbers past 32 bits fail instead of wrapping onto another cell,
        // once the reference has no other fault.
        {"A4294967297", E::RowOverflow{}},
        {"A99999999999999999999999", E::RowOverflow{}},
        {"A9999999999999999999", E::RowOverflow{}},
        {"A18446744073709551617", E::RowOverflow{}},  // 2^64 + 1: would wrap 64 bits to 1
        {"A00000000000000000000000004294967297", E::RowOverflow{}},
        {"AAAAAAAA1", E::ColumnOverflow{}},
        {"MWLQKWW1", E::ColumnOverflow{}},
        {"ZZZZZZZZZZZZZZZZZZZZZZZZ1", E::ColumnOverflow{}},
        {"ZZZZZZZZ99999999999", E::ColumnOverflow{}},
        {"A99999999999x", E::ExpectedAlphanumeric{'x'}},
        {"ZZZZZZZZ", E::RangeWithoutRow{}},
        {"A-1", E::ExpectedAlphanumeric{0x2D}},
        {"A1B", E::ExpectedAlphanumeric{'B'}},
        {"$A$1", E::ExpectedAlphanumeric{'$'}},
        {" A1", E::ExpectedAlphanumeric{' '}},
        {"A1 ", E::ExpectedAlphanumeric{' '}},
        {"\xC3\x84" "1", E::ExpectedAlphanumeric{0xC3}},
    };
    for (const auto& c : cases) {
        auto r = parse_cell_position(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text << ": " << r.error().message();
    }
    // The offending byte is printed as bare hex digits; '-' is 0x2D.
    EXPECT_EQ(parse_cell_position("A-1").error().message(), "Expecting alphanumeric character, got 2D");
}

// Letters in front of the digits are passed over without being added up, so eight Z's are harmless
// here although parse_cell_position reports a column overflow for them. A letter after the digits
// is still refused, as in "1A".
TEST(ParseRowNumber, LettersAreSkipped) {
    EXPECT_EQ(parse_row_number("7").value(), 6u);
    EXPECT_EQ(parse_row_number("AB7").value(), 6u);
    EXPECT_EQ(parse_row_number("1048576").value(), 1048575u);
    EXPECT_EQ(parse_row_number("4294967296").value(), 4294967295u);
    EXPECT_EQ(parse_row_number("ZZZZZZZZ7").value(), 6u);  // letters are not counted
    // Row 0 and no digits at all give the same error, since rows are written from 1.
    const std::vector<ErrorCase> cases = {
        {"4294967297", E::RowOverflow{}}, {"A99999999999", E::RowOverflow{}},
        {"", E::RangeWithoutRow{}},   {"AB", E::RangeWithoutRow{}},
        {"0", E::RangeWithoutRow{}},  {"A0", E::RangeWithoutRow{}},
        {"-1", E::ExpectedAlphanumeric{'-'}}, {"1A", E::ExpectedAlphanumeric{'A'}},
        {"+1", E::ExpectedAlphanumeric{'+'}},
    };
    for (const auto& c : cases) {
        auto r = parse_row_number(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

TEST(ParseDimensionRef, Areas) {
    struct Case {
        std::string text;
        CellArea area;
    };
    // The braces read {start, end}, each as {row, column}: t100000 is row 99999, column 19. A
    // single reference serves as both corners.
    const std::vector<Case> cases = {
        {"A1", {{0, 0}, {0, 0}}},
        {"A1:C3", {{0, 0}, {2, 2}}},
        {"C3:A1", {{2, 2}, {0, 0}}},  // kept as written
        {"B2:B2", {{1, 1}, {1, 1}}},
        {"a1:t100000", {{0, 0}, {99999, 19}}},
    };
    for (const auto& c : cases) {
        auto r = parse_dimension_ref(c.text);
        ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().message();
        EXPECT_EQ(r.value(), c.area) << c.text;
    }
}

TEST(ParseDimensionRef, Errors) {
    // An empty piece beside a colon is parsed like the others and fails for lack of a row. That is
    // why "A1:B2:" reports the missing row and not three parts.
    const std::vector<ErrorCase> cases = {
        {"", E::RangeWithoutRow{}},
        {"A1:", E::RangeWithoutRow{}},
        {":A1", E::RangeWithoutRow{}},
        {"A1:B2:C3", E::TooManyRangeParts{3}},
        {"A1:B2:C3:D4", E::TooManyRangeParts{4}},
        // Every piece is parsed before the pieces are counted.
        {"A1:B2:", E::RangeWithoutRow{}},
        {"A1:2", E::RangeWithoutColumn{}},
        {"A1;B2", E::ExpectedAlphanumeric{';'}},
        {"A1:A99999999999", E::RowOverflow{}},
        {"A99999999999:A1", E::RowOverflow{}},
        {"A1:ZZZZZZZZ1", E::ColumnOverflow{}},
    };
    for (const auto& c : cases) {
        auto r = parse_dimension_ref(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
    EXPECT_EQ(parse_dimension_ref("A1:B2:C3").error().message(), "Range dimension must be lower than 2. Got 3");
}

// The limits are compared with end minus start, not with the number of rows or columns.
// A1:XFD1048577 spans 1048576 - 0 = 1048576 rows, equal to the maximum, and stays silent; one row
// more gives 1048577 and a warning.
TEST(ParseDimensionRef, OversizedAreasOnlyWarn) {
    WarningLog log;
    auto full = parse_dimension_ref("A1:XFD1048577");
    ASSERT_TRUE(full.has_value());
    EXPECT_TRUE(log.lines.empty()) << "1048576 rows and 16384 columns apart are still allowed";

    auto tall = parse_dimension_ref("A1:A1048578");
    ASSERT_TRUE(tall.has_value());
    // The area comes back unclamped: a warning does not alter the result.
    EXPECT_EQ(tall.value().end.row, 1048577u);
    auto wide = parse_dimension_ref("A1:XFF1");
    ASSERT_TRUE(wide.has_value());
    // Written bottom-up, the difference wraps and so exceeds both maxima.
    auto inverted = parse_dimension_ref("B2:A1");
    ASSERT_TRUE(inverted.has_value());
    EXPECT_EQ(inverted.value(), (CellArea{{1, 1}, {0, 0}}));
    // One line each from the tall and the wide area, in call order, then two from the inverted
    // one, rows before columns, where 0 - 1 gives 4294967295 in 32 bits. XFF is column 16385, one
    // past the allowed distance. Comparing the whole list also catches a surplus warning.
    const std::vector<std::string> expected = {
        "lorvane::xlsx: xlsx has more than maximum number of rows (1048577 > 1048576)",
        "lorvane::xlsx: xlsx has more than maximum number of columns (16385 > 16384)",
        "lorvane::xlsx: xlsx has more than maximum number of rows (4294967295 > 1048576)",
        "lorvane::xlsx: xlsx has more than maximum number of columns (4294967295 > 16384)",
    };
    EXPECT_EQ(log.lines, expected);
}

}  // namespace
}  // namespace lorvane::xlsx
