// Rows and cells of ODS tables: every value type and text form, repeats
// and their limits, covered cells, formulas, and the range built from them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ods_test_support.hpp"

namespace lorvane::testing {
namespace {

using Rows = std::vector<std::string>;

// The values of a one-table package whose rows are `rows`.
Rows read_rows(const std::string& rows) { return sheet_rows(open_ods_all_ok(ods_body(ods_table("Data", rows)))); }

// Runs the same one-table "Data" package as read_rows, but for rows that must be refused. It
// returns just the message, so a test that also cares about the kind of error has to call
// open_ods_error itself, as CellLimit does.
std::string error_of(const std::string& rows) {
    return open_ods_error(ods_body(ods_table("Data", rows))).message();
}

// Covers how a cell's attributes and paragraphs decide its value. The cases lean on attribute
// order and on which source wins when several are present, so reordering the attributes in a case
// changes what it tests.
TEST(OdsCells, ValueTypes) {
    struct Case {
        const char* why;
        std::string cell;
        // Expected value as sheet_rows spells it: text in single quotes, dates as dt'...',
        // durations as du'...', booleans as TRUE or FALSE. The quotes tell the text '3' from the
        // number 3.
        std::string value;
    };
    // The two error cells differ in what they have besides the paragraph. An empty string-value
    // gives way to the shown text "#DIV/0!", while office:value="7" is kept and "#N/A" is dropped.
    // Without the error type an empty string-value stays empty text, as a later case shows. For
    // booleans, "true" counts in either case, but "1" reads as FALSE.
    const std::vector<Case> cases = {
        {"float", float_cell("1.5"), "1.5"},
        {"percentage", ods_cell(R"( office:value-type="percentage" office:value="0.25")", "<text:p>25%</text:p>"), "0.25"},
        {"currency", ods_cell(R"( office:value-type="currency" office:currency="EUR" office:value="-3e2")"), "-300"},
        {"inf in any case", ods_cell(R"( office:value="-InFinity")"), "-inf"},
        {"date", ods_cell(R"( office:value-type="date" office:date-value="2024-01-15T12:30:00")"),
         "dt'2024-01-15T12:30:00'"},
        {"time", ods_cell(R"( office:value-type="time" office:time-value="PT12H30M00S")"), "du'PT12H30M00S'"},
        {"boolean true", ods_cell(R"( office:value-type="boolean" office:boolean-value="true")"), "TRUE"},
        {"boolean TRUE", ods_cell(R"( office:boolean-value="TRUE")"), "TRUE"},
        {"boolean 1 is false", ods_cell(R"( office:boolean-value="1")"), "FALSE"},
        {"string paragraphs", string_cell("<text:p>a</text:p><text:p>b</text:p>"), "'a\nb'"},
        {"string-value wins over the paragraph", ods_cell(R"( office:value-type="string" office:string-value="x")",
                                                          "<text:p>y</text:p>"), "'x'"},
        {"escaped string-value", ods_cell(R"( office:string-value="a&amp;b&#233;")"), "'a&b\xC3\xA9'"},
        {"value before value-type string", ods_cell(R"( office:value="3" office:value-type="string")",
                                                    "<text:p>z</text:p>"), "3"},
        {"first value attribute wins", ods_cell(R"( office:boolean-value="true" office:value="2")"), "TRUE"},
        {"error cell shows its text",
         ods_cell(R"( office:value-type="string" office:string-value="" calcext:value-type="error")",
                  "<text:p>#DIV/0!</text:p>"), "'#DIV/0!'"},
        {"error cell with a value keeps it",
         ods_cell(R"( office:value-type="float" office:value="7" calcext:value-type="error")",
                  "<text:p>#N/A</text:p>"), "7"},
        {"empty string-value", ods_cell(R"( office:string-value="")"), "''"},
        {"string without paragraphs is empty text", string_cell(""), "''"},
        {"covered cell", R"(<table:covered-table-cell office:value-type="float" office:value="4"/>)", "4"},
        {"covered string cell",
         R"(<table:covered-table-cell office:value-type="string"><text:p>c</text:p></table:covered-table-cell>)", "'c'"},
        {"single quotes and blanks around =", ods_cell(R"( office:value-type = 'float'  office:value= '8' )"), "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The leading 0 pins the range to start at column 0, with the tested cell in column 1.
        // Should that cell come out Empty, the range would shrink to (0,0)-(0,0) and the
        // comparison would fail, so a lost value can't pass unnoticed.
        EXPECT_EQ(read_rows(ods_row(float_cell("0") + c.cell)), (Rows{"(0,0)-(0,1)", "0 " + c.value}));
    }
}

// Covers how the markup inside a string cell becomes one text. Paragraphs are joined by a line
// feed, even when empty: an empty one, "x" and another empty one give "\nx\n".
TEST(OdsCells, TextForms) {
    struct Case {
        const char* why;
        std::string paragraphs;
        std::string text;
    };
    // White space directly inside the cell is dropped as indentation, but blanks within a
    // paragraph stay, so " b " keeps both of its own. Text that isn't blank is kept even outside a
    // paragraph, which is why "x" before <text:p>a</text:p> gives "xa".
    const std::vector<Case> cases = {
        {"text:s with c", "<text:p>a<text:s text:c=\"3\"/>b</text:p>", "a   b"},
        {"text:s alone is one blank", "<text:p>a<text:s/>b</text:p>", "a b"},
        {"text:s of 0 and -2 add none", "<text:p>a<text:s text:c=\"0\"/><text:s text:c=\"-2\"/>b</text:p>", "ab"},
        {"text:s with a plus", "<text:p>a<text:s text:c=\"+2\"/></text:p>", "a  "},
        {"tab and line break", "<text:p>a<text:tab/>b<text:line-break/>c</text:p>", "a\tb\nc"},
        {"spans and links at any depth",
         "<text:p>a<text:span>b<text:a>c</text:a></text:span>d</text:p>", "abcd"},
        {"empty paragraphs keep their separators", "<text:p/><text:p>x</text:p><text:p></text:p>", "\nx\n"},
        {"headings are text too", "<text:h>t</text:h>", "t"},
        {"entities and character references", "<text:p>&lt;&amp;&gt;&quot;&apos;&#65;&#x42;</text:p>", "<&>\"'AB"},
        {"line ends normalised", "<text:p>a\r\nb\rc</text:p>", "a\nb\nc"},
        {"white space around paragraphs is indentation", "\n  <text:p>a</text:p>\n  <text:p> b </text:p>\n", "a\n b "},
        {"other text right inside the cell is kept", "x<text:p>a</text:p>", "xa"},
        {"annotation left out",
         "<office:annotation><text:p>note</text:p></office:annotation><text:p>shown</text:p>", "shown"},
        {"CDATA left out", "<text:p>a<![CDATA[b]]>c</text:p>", "ac"},
        {"comments left out", "<text:p>a<!-- b -->c</text:p>", "ac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The cell stands alone in its row, so the range is one cell at (0,0). The quotes are
        // added here because they belong to the way sheet_rows prints text, not to the text
        // itself.
        EXPECT_EQ(read_rows(ods_row(string_cell(c.paragraphs))), (Rows{"(0,0)-(0,0)", "'" + c.text + "'"}));
    }
}

// Values and formulas are kept as two ranges with their own corners. Here the values span three
// rows of one column, while the formulas span two rows of two columns, with "-" where a cell has
// no formula.
TEST(OdsCells, Formulas) {
    const auto reader = open_ods_all_ok(ods_body(ods_table(
        "Data", ods_row(float_cell("1") + ods_cell(R"( table:formula="of:=[.A1]&amp;&quot;x&quot;")")) +
                    ods_row(ods_cell(R"( table:formula="of:=1+1" office:value-type="float" office:value="2")") +
                            empty_cells(2)) +
                    ods_row(float_cell("5")))));
    // A cell with only a formula is Empty among the values.
    EXPECT_EQ(sheet_rows(reader), (Rows{"(0,0)-(2,0)", "1", "2", "5"}));
    // The formula text is stored with its entities decoded, so &amp; and &quot; come back as & and
    // ". The row holding 5 has no formula and is left out of this range, although it belongs to
    // the values.
    EXPECT_EQ(formula_rows(reader), (Rows{"(0,0)-(1,1)", "- of:=[.A1]&\"x\"", "of:=1+1 -"}));
}

// The middle row has a formula in column 3 and no value. Among the values it must still take up
// row 1 as "-", or the 3 would move up, and it must not widen the range to column 3. The formula
// range is that single cell, at its true position (1,3).
TEST(OdsCells, FormulaOnlyRowsMakeTheirOwnRange) {
    const auto reader = open_ods_all_ok(ods_body(ods_table(
        "Data", ods_row(float_cell("1")) + ods_row(empty_cells(3) + ods_cell(R"( table:formula="of:=2")")) +
                    ods_row(float_cell("3")))));
    EXPECT_EQ(sheet_rows(reader), (Rows{"(0,0)-(2,0)", "1", "-", "3"}));
    EXPECT_EQ(formula_rows(reader), (Rows{"(1,3)-(1,3)", "of:=2"}));
}

// Covers how repeat counts and empty cells or rows shape the range. Leading empties move its first
// corner, inner ones are filled in as "-", and trailing ones are left out.
TEST(OdsRepeats, CellsAndRows) {
    struct Case {
        const char* why;
        std::string rows;
        // First the corners of the range as (row,column)-(row,column), counted from 0, then one
        // entry per row. A range without cells is the single entry "empty".
        Rows expected;
    };
    // In the case of rows repeated around empty ones, 3 + 10 + 1 gives 14 rows, hence the last row
    // index 13. In the trailing case 1 + 1048575 is exactly the row limit, so the whole sheet is
    // used up and still just one cell results. A repeat of 0 takes no place at all: the cell or
    // row after it moves into the position the repeated one would have had.
    const std::vector<Case> cases = {
        {"empty cells before a value are stored", ods_row(empty_cells(3) + text_cell("x")),
         {"(0,3)-(0,3)", "'x'"}},
        {"a value repeated", ods_row(ods_cell(R"( table:number-columns-repeated="3" office:value="2")")),
         {"(0,0)-(0,2)", "2 2 2"}},
        {"the last empty cell costs nothing", ods_row(text_cell("a") + empty_cells(1000)),
         {"(0,0)-(0,0)", "'a'"}},
        {"rows repeated around empty ones",
         ods_row(float_cell("1"), R"( table:number-rows-repeated="3")") +
             ods_row(empty_cells(5), R"( table:number-rows-repeated="10")") + ods_row(float_cell("2")),
         {"(0,0)-(13,0)", "1", "1", "1", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "2"}},
        {"trailing empty rows are never written",
         ods_row(float_cell("1")) + ods_row(empty_cells(16384), R"( table:number-rows-repeated="1048575")"),
         {"(0,0)-(0,0)", "1"}},
        {"leading empty rows and cells only move the corner",
         ods_row(empty_cells(16384), R"( table:number-rows-repeated="4")") + ods_row(empty_cells(2) + float_cell("5")),
         {"(4,2)-(4,2)", "5"}},
        {"rows of different lengths are padded",
         ods_row(float_cell("1")) + ods_row(empty_cells(1) + float_cell("2") + float_cell("3")) +
             ods_row(empty_cells(1) + float_cell("4")),
         {"(0,0)-(2,2)", "1 - -", "- 2 3", "- 4 -"}},
        {"a repeat with a plus", ods_row(float_cell("1"), R"( table:number-rows-repeated="+2")"),
         {"(0,0)-(1,0)", "1", "1"}},
        {"a repeat of 0 stores nothing",
         ods_row(ods_cell(R"( table:number-columns-repeated="0" office:value="9")") + float_cell("1")),
         {"(0,0)-(0,0)", "1"}},
        {"a row of 0 adds no rows", ods_row(float_cell("1")) + ods_row(float_cell("2"), R"( table:number-rows-repeated="0")") +
             ods_row(float_cell("3")),
         {"(0,0)-(1,0)", "1", "3"}},
        {"no rows", "", {"empty"}},
        {"only empty cells", ods_row(empty_cells(3)) + ods_row(empty_cells(4)), {"empty"}},
        {"header rows and row groups are read in order",
         "<table:table-header-rows>" + ods_row(text_cell("h")) + "</table:table-header-rows><table:table-row-group>" +
             ods_row(float_cell("1")) + "</table:table-row-group>",
         {"(0,0)-(1,0)", "'h'", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(read_rows(c.rows), c.expected);
    }
}

// A row repeat beyond the sheet's limit is cut down with a warning instead of failing the open.
// The first row fills all 1048576 rows, so the row holding 2 finds no room and the height stays at
// the limit.
TEST(OdsRepeats, RowsPastTheLimitAreCappedWithAWarning) {
    // Set up before the package is opened, since the warnings arise while the rows are read.
    WarningLog log;
    const auto reader = open_ods_all_ok(ods_body(ods_table(
        "Data", ods_row(float_cell("1"), R"( table:number-rows-repeated="2000000")") + ods_row(float_cell("2")))));
    const auto range = ods::sheet_range_by_name(reader, "Data");
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range.value().height(), 1048576u);
    EXPECT_EQ(range.value().width(), 1u);
    // A fatal check, because front() on an empty vector is undefined.
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.front(), "lorvane::ods: ods row repeat count capped (2000000 -> 1048576, max rows 1048576)");
}

TEST(OdsRepeats, ColumnsPastTheLimitAreCappedWithAWarning) {
    WarningLog log;
    const auto reader = open_ods_all_ok(ods_body(ods_table(
        "Data", ods_row(ods_cell(R"( table:number-columns-repeated="20000" office:value="1")") + float_cell("2")))));
    const auto range = ods::sheet_range_by_name(reader, "Data");
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range.value().width(), 16384u);
    ASSERT_GE(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "lorvane::ods: ods column repeat count capped (20000 -> 16384, max columns 16384)");
    // The first cell has taken all 16384 columns, so the next has 16384 - 16384 = 0 left. Its
    // ordinary count of 1 is capped as well, and it is dropped with its own warning.
    EXPECT_EQ(log.lines[1], "lorvane::ods: ods column repeat count capped (1 -> 0, max columns 16384)");
}

// Empty cells are counted against the limit once another cell follows them. The first 16383 leave
// room for one more, so the next 5 become 1, and the value after them has no column left. With
// nothing stored, the range is empty.
TEST(OdsRepeats, EmptyCellsPastTheLimitAreCappedWhenACellFollows) {
    WarningLog log;
    EXPECT_EQ(read_rows(ods_row(empty_cells(16383) + empty_cells(5) + float_cell("1"))), (Rows{"empty"}));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.front(), "lorvane::ods: ods column repeat count capped (5 -> 1, max columns 16384)");
}

// Unlike a repeat count past the sheet's limits, too large a rectangle is an error. The number of
// cells requested is the height times the full width, empties included, so a few values far apart
// can pass the limit too.
TEST(OdsRepeats, CellLimit) {
    struct Case {
        const char* why;
        std::string rows;
        std::string message;
    };
    // 1001 columns by 100000 rows is 100100000 cells, just over the limit, while both counts are
    // within the sheet's own limits and so aren't capped. With the 5 rows in front, the second
    // case asks for 100005 * 1001 = 100105005.
    const std::string wide_row = ods_row(ods_cell(R"( table:number-columns-repeated="1001" office:value="1")"),
                                         R"( table:number-rows-repeated="100000")");
    // This value in column 0 is what makes the rows below expensive. Without it their leading
    // empty cells would just move the corner, and the range would be one column wide.
    std::string many_sparse_rows = ods_row(float_cell("1"));
    for (int i = 0; i < 7000; ++i) many_sparse_rows += ods_row(empty_cells(16383) + float_cell("1"));
    // The case with empty rows between reports 200001 * 1000 cells, not 200002 * 1000: the empty
    // rows are checked when the next row arrives, before that row itself is counted.
    const std::vector<Case> cases = {
        {"a wide row repeated", wide_row, "Cell limit exceeded (100100000 cells requested, max 100000000)"},
        {"after rows already written", ods_row(float_cell("1"), R"( table:number-rows-repeated="5")") + wide_row,
         "Cell limit exceeded (100105005 cells requested, max 100000000)"},
        {"empty rows between", ods_row(ods_cell(R"( table:number-columns-repeated="1000" office:value="1")")) +
             ods_row("", R"( table:number-rows-repeated="200000")") + ods_row(float_cell("1")),
         "Cell limit exceeded (200001000 cells requested, max 100000000)"},
        // 6104 rows of 16384 columns pass the limit; the rows after it are
        // read but never held.
        {"many sparse rows", many_sparse_rows, "Cell limit exceeded (100007936 cells requested, max 100000000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto error = open_ods_error(ods_body(ods_table("Data", c.rows)));
        // Checks the kind of error apart from its wording, so that another error with a similar
        // message can't pass.
        ASSERT_NE(error.get<ods::OdsReadError::CellLimitExceeded>(), nullptr);
        EXPECT_EQ(error.message(), c.message);
    }
}

// The values here are a single cell, far below the limit, so the error can come just from the
// formulas: 2000 * 60000 = 120000000.
TEST(OdsRepeats, FormulaRangeHasItsOwnLimit) {
    const std::string rows =
        ods_row(float_cell("1")) +
        ods_row(ods_cell(R"( table:number-columns-repeated="2000" table:formula="of:=1")"),
                R"( table:number-rows-repeated="60000")");
    EXPECT_EQ(error_of(rows), "Cell limit exceeded (120000000 cells requested, max 100000000)");
}

// The budget for blanks from text:s is shared by the whole table, not given to each cell. The 40
// cells ask for 80000000 blanks; 33 of them use 66000000, so the next gets the remaining 1108864,
// and those after it get none.
TEST(OdsRepeats, SpaceBlanksHaveABudget) {
    WarningLog log;
    std::string rows;
    for (int i = 0; i < 40; ++i) rows += ods_row(string_cell(R"(<text:p>a<text:s text:c="2000000"/></text:p>)"));
    const auto reader = open_ods_all_ok(ods_body(ods_table("Data", rows)));
    const auto range = ods::sheet_range_by_name(reader, "Data");
    ASSERT_TRUE(range.has_value());
    std::uint64_t blanks = 0;
    // Subtracts the "a" in front of the blanks. That letter also keeps the size at 1 or more, so
    // the unsigned subtraction can't wrap around for the cells that got no blanks.
    for (const CellData& c : range.value().cells()) blanks += c.as_text().size() - 1;
    EXPECT_EQ(blanks, ods::ODS_MAX_SPACE_BLANKS);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.front(), "lorvane::ods: ods space count capped (2000000 -> 1108864, max blanks 67108864)");
}

// Checks the exact messages, and through them the order in which a cell's attributes are read:
// where two things are wrong, the message shows which was met first.
TEST(OdsCells, Errors) {
    struct Case {
        const char* why;
        std::string rows;
        std::string message;
    };
    // Repeats are unsigned, so a minus is an invalid digit, and 18446744073709551616 is 2^64, one
    // past the largest 64-bit value. text:c is signed, and -2147483649 is one below the 32-bit
    // minimum. The column repeat is looked up first, even when it stands after the value. That
    // search stops at the repeat, so "junk" further on isn't reached before the bad value is
    // reported. In the malformed attribute, position 3 is the 1 of " a=1", counted from 0 at the
    // leading blank.
    const std::vector<Case> cases = {
        {"bad float", ods_row(ods_cell(R"( office:value="abc")")), "Parse float error: invalid float literal"},
        {"empty float", ods_row(ods_cell(R"( office:value="")")), "Parse float error: cannot parse float from empty string"},
        {"bad column repeat", ods_row(ods_cell(R"( table:number-columns-repeated="1x")")),
         "Parse integer error: invalid digit found in string"},
        {"negative column repeat", ods_row(ods_cell(R"( table:number-columns-repeated="-1")")),
         "Parse integer error: invalid digit found in string"},
        {"empty row repeat", ods_row("", R"( table:number-rows-repeated="")"),
         "Parse integer error: cannot parse integer from empty string"},
        {"huge row repeat", ods_row("", R"( table:number-rows-repeated="18446744073709551616")"),
         "Parse integer error: number too large to fit in target type"},
        {"text:c too small", ods_row(string_cell(R"(<text:p><text:s text:c="-2147483649"/></text:p>)")),
         "Parse integer error: number too small to fit in target type"},
        {"the column repeat is read before the value",
         ods_row(ods_cell(R"( office:value="x" table:number-columns-repeated="y")")),
         "Parse integer error: invalid digit found in string"},
        {"a malformed attribute before the repeat", ods_row(ods_cell(R"( a=1 table:number-columns-repeated="2")")),
         "Xml attribute error: position 3: attribute value must be enclosed in `\"` or `'`"},
        {"a bad value before a malformed attribute",
         ods_row(ods_cell(R"( table:number-columns-repeated="2" office:value="x" junk)")),
         "Parse float error: invalid float literal"},
        {"unknown entity in a text", ods_row(string_cell("<text:p>&nbsp;</text:p>")),
         "Xml error: at 0..0: unrecognized entity `&nbsp;`"},
        {"unknown entity in a formula", ods_row(ods_cell(R"( table:formula="&nbsp;")")),
         "Xml error: at 0..6: unrecognized entity `&nbsp;`"},
        {"text between cells", ods_row(float_cell("1") + "x" + float_cell("2")),
         "Expecting 'table-cell', found 'Text(x)'"},
        {"a comment between cells", ods_row(float_cell("1") + "<!--c-->"),
         "Expecting 'table-cell', found 'Comment(c)'"},
        {"another element in a row", ods_row("<text:p>a</text:p>"), "Expecting 'table-cell', found 'Start(text:p)'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(error_of(c.rows), c.message);
    }
}

// Indentation, line ends and tabs between cells and rows are accepted, whereas the "x" or the
// comment between cells in the Errors test is refused.
TEST(OdsCells, WhiteSpaceBetweenCellsAndRowsIsPassedOver) {
    EXPECT_EQ(read_rows("\n  " + ods_row("\n    " + float_cell("1") + "\n    " + text_cell("a") + "\r\n\t") + "\n"),
              (Rows{"(0,0)-(0,1)", "1 'a'"}));
}

// The content cut off at each place where a table can end early.
TEST(OdsCells, EndOfInputInsideATable) {
    // Leaves the table and the elements around it open, so the input ends right where the tail
    // does. It goes to ods_parts as it stands, not through ods_body and ods_table like the other
    // tests.
    const std::string head = R"(<?xml version="1.0"?><office:document-content)" + std::string(ods_namespaces) +
                             R"(><office:body><office:spreadsheet><table:table table:name="Data">)";
    struct Case {
        const char* why;
        std::string tail;
        std::string message;
    };
    // The message depends on who is reading when the input ends. A string cell's text is collected
    // by the cell reader, which reports the missing table:table-cell. A cell with office:value has
    // its value already, so its content is skipped, and the XML layer reports the unclosed tag.
    // The byte number in that message moves with the length of the text before it, so a change to
    // ods_namespaces or to the head shifts it.
    const std::vector<Case> cases = {
        {"between rows", ods_row(float_cell("1")), "Expecting 'table:table' node, found end of xml file"},
        {"inside a row", "<table:table-row>" + float_cell("1"), "Expecting 'table-cell', found 'Eof'"},
        {"inside a cell's text", "<table:table-row>" + std::string(R"(<table:table-cell office:value-type="string"><text:p>a)"),
         "Expecting 'table:table-cell' node, found end of xml file"},
        {"inside an annotation",
         "<table:table-row>" + std::string(R"(<table:table-cell office:value-type="string"><office:annotation><text:p>a)"),
         "Expecting 'table:table-cell' node, found end of xml file"},
        {"inside a skipped cell", "<table:table-row>" + std::string(R"(<table:table-cell office:value="1"><text:p>)"),
         "Xml error: ill-formed document: start tag not closed: `</table:table-cell>` not found before end of input "
         "(at byte 503)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(open_ods_error(ods_parts(head + c.tail)).message(), c.message);
    }
}

}  // namespace
}  // namespace lorvane::testing
