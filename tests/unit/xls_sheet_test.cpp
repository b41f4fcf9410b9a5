// The sheet passes of the XLS reader: every cell record kind into typed
// cells, numbers into dates by their XF, formulas with their cached results,
// merged regions, embedded substreams, and every record too short for its
// fields.  Workbooks are built record by record and opened through a memory
// and a file source.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "xls/sheet.hpp"
#include "xls_test_support.hpp"

namespace lorvane::xls {
namespace {

using namespace lorvane::testing;

// The sheet's cells by position (empty cells left out).
std::map<std::pair<std::uint32_t, std::uint32_t>, CellData> cells_of(const CellRange<CellData>& range) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, CellData> out;
    for (std::uint32_t r = 0; r < range.height(); ++r)
        for (std::uint32_t c = 0; c < range.width(); ++c) {
            const CellData& cell = range.row(r)[c];
            // Indexes inside the range count from its start, so the start is added back to get
            // sheet positions. In a range starting at (2, 1), row 0 and column 0 give the key {2,
            // 1}.
            if (!cell.is_empty()) out[{range.start().row + r, range.start().column + c}] = cell;
        }
    return out;
}

std::map<std::pair<std::uint32_t, std::uint32_t>, CellData> sheet_cells(XlsReader& r, std::string_view name) {
    auto range = xls_sheet_range_by_name(r, name);
    // Throws because the ASSERT macros need a function returning void. The exception fails the
    // calling test and shows the reader's message.
    if (!range) throw std::runtime_error(range.error().message());
    return cells_of(range.value());
}

// A workbook whose XF 0 is General, XF 1 a date, XF 2 a duration, with the
// shared strings "zero", "one".
XlsBook book_with_styles() {
    XlsBook book;
    // The order of the xf calls sets the indexes that cell records refer to: the third argument of
    // number picks from this list, so 1 means the second call. Shared strings are likewise
    // numbered from 0, making index 1 "one".
    book.global(xf(0)).global(xf(14)).global(xf(46)).global(sst({u"zero", u"one"}));
    return book;
}

// The expected cell for a number under XF 1. Whole RK numbers under that XF become dates too, so
// the date format takes precedence over the integer form.
CellData date(double v) { return CellData::serial_date({v, SerialDateKind::DateTime, false}); }

// Bit 0 of an RK value means divide by 100 and bit 1 means the upper 30 bits are a signed integer;
// otherwise they are the top bits of a double. 0x00000992 has only bit 1 set, and shifted right by
// 2 it gives 612. 0x0000C0E7 has both set: 12345 / 100 is 123.45.
TEST(XlsSheet, RkNumbers) {
    struct Case {
        std::uint32_t rk;
        // The flag tells which of the other two members holds the number. An integer divided by
        // 100 stays an integer if nothing is left over: 0x00001903 is 1600 / 100, so {true, 16,
        // 0}, while -25 / 100 becomes the double -0.25.
        RkNumber value;
    } cases[] = {
        {0x00000002, {true, 0, 0}},         {0xFFFFFFFE, {true, -1, 0}},       {0x0000C0E7, {false, 0, 123.45}},
        {0x00001903, {true, 16, 0}},        {0x00000992, {true, 612, 0}},      {0x3FF00000, {false, 0, 1.0}},
        {0x3FF00001, {false, 0, 0.01}},     {0xFFFFFF9F, {false, 0, -0.25}},  // -25 / 100
        {0x80000002, {true, -536870912, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rk);
        EXPECT_EQ(decode_rk_number(c.rk), c.value);
    }
}

TEST(XlsSheet, CellsOfEveryRecordKind) {
    XlsBook book = book_with_styles();
    // The third argument of boolerr is the value and the fourth says whether it is an error code,
    // so (0x07, 1) is an error and (1, 0) is true. The MulRk body is row 4, first column 1, then
    // one XF and RK pair per column, then last column 2. Its first RK, 0x00000006, is the integer
    // 1; its second is the double 1.0 under the date XF.
    book.sheet("S", {
                        number(0, 0, 0, 1.5),
                        number(0, 1, 1, 45000.5),  // a date by its XF
                        number(0, 2, 2, 1.25),     // a duration
                        number(0, 3, 99, 7),       // an XF outside the list: a number
                        rk(1, 0, 0, 0x00000992),
                        rk(1, 1, 1, 0x00000992),   // a whole RK number with a date XF
                        rk(1, 2, 0, 0x0000C0E7),
                        labelsst(2, 0, 0, 1),
                        labelsst(2, 1, 0, 2),      // outside the table: no cell
                        label8(2, 2, u"label"),
                        {rt::rstring, Body().u16(2).u16(3).u16(0).bytes(xl_string(u"rich")).u16(1).u32(0)},
                        boolerr(3, 0, 1, 0),
                        boolerr(3, 1, 0, 0),
                        boolerr(3, 2, 0x07, 1),
                        boolerr(3, 3, 0x2B, 1),
                        {rt::mulrk, Body().u16(4).u16(1).u16(0).u32(0x00000006).u16(1).u32(0x3FF00000).u16(2)},
                        {rt::blank, Body().u16(5).u16(0).u16(0)},  // blank cells are not read
                    });
    XlsReader r = open_xls_ok(book.file());
    const auto cells = sheet_cells(r, "S");
    // Positions (2, 1) and (5, 0) are missing on purpose. The shared string table has indexes 0
    // and 1, so index 2 yields no cell and does not fail the sheet, and the Blank record adds
    // nothing.
    const std::map<std::pair<std::uint32_t, std::uint32_t>, CellData> want = {
        {{0, 0}, CellData::floating(1.5)},
        {{0, 1}, date(45000.5)},
        {{0, 2}, CellData::serial_date({1.25, SerialDateKind::TimeDelta, false})},
        {{0, 3}, CellData::floating(7)},
        {{1, 0}, CellData::integer(612)},
        {{1, 1}, date(612)},
        {{1, 2}, CellData::floating(123.45)},
        {{2, 0}, CellData::text("one")},
        {{2, 2}, CellData::text("label")},
        {{2, 3}, CellData::text("rich")},
        {{3, 0}, CellData::boolean(true)},
        {{3, 1}, CellData::boolean(false)},
        {{3, 2}, CellData::error(CellErrorValue::DivisionByZero)},
        {{3, 3}, CellData::error(CellErrorValue::GettingData)},
        {{4, 1}, CellData::integer(1)},
        {{4, 2}, date(1.0)},
    };
    EXPECT_EQ(cells, want);
}

TEST(XlsSheet, ErrorCodes) {
    const std::pair<std::uint8_t, CellErrorValue> codes[] = {
        {0x00, CellErrorValue::NullIntersection}, {0x07, CellErrorValue::DivisionByZero},
        {0x0F, CellErrorValue::BadValue},         {0x17, CellErrorValue::BadReference},
        {0x1D, CellErrorValue::BadName},          {0x24, CellErrorValue::BadNumber},
        {0x2A, CellErrorValue::NotAvailable},     {0x2B, CellErrorValue::GettingData},
    };
    for (const auto& [code, value] : codes) EXPECT_EQ(cell_error_from_code(code).value(), value);
    // 0x2C is one past the highest code in the list above. An unknown code is an error, not a
    // default value, and the message prints it in hexadecimal.
    EXPECT_EQ(cell_error_from_code(0x2C).error().message(), "Unrecognized error: 0x2C");
}

TEST(XlsSheet, FormulaResultsAndStrings) {
    XlsBook book = book_with_styles();
    // The first argument of special_result is the kind of cached result: 0 text, 1 boolean, 2
    // error code, 3 empty text. For kind 0 the text arrives in the String record that follows, and
    // the reader puts it at the position of the last formula, here (3, 4). The String record at
    // the top has no formula before it, so its position is still the initial (0, 0).
    book.sheet("S", {
                        string8(u"before any formula"),  // lands at (0, 0)
                        formula(1, 0, 0, number_result(2.5)),
                        formula(1, 1, 1, number_result(3)),  // a date by its XF
                        formula(2, 0, 0, special_result(1, 1)),
                        formula(2, 1, 0, special_result(2, 0x2A)),
                        formula(2, 2, 0, special_result(3)),
                        formula(3, 4, 0, special_result(0)),
                        string8(u"cached text"),
                    });
    XlsReader r = open_xls_ok(book.file());
    // The result at (2, 2) is a text cell of length zero, not an empty cell. The difference
    // matters here because cells_of drops empty cells and would lose it.
    const std::map<std::pair<std::uint32_t, std::uint32_t>, CellData> want = {
        {{0, 0}, CellData::text("before any formula")},
        {{1, 0}, CellData::floating(2.5)},
        {{1, 1}, date(3)},
        {{2, 0}, CellData::boolean(true)},
        {{2, 1}, CellData::error(CellErrorValue::NotAvailable)},
        {{2, 2}, CellData::text("")},
        {{3, 4}, CellData::text("cached text")},
    };
    EXPECT_EQ(sheet_cells(r, "S"), want);
}

TEST(XlsSheet, FormulaTextsAreKeptPerCell) {
    XlsBook book = book_with_styles();
    // The first formula uses the helper's default tokens, which read as "1". The second has the
    // token 0x26, which the reader does not handle.
    book.sheet("S", {formula(1, 1, 0, number_result(1)), formula(2, 3, 0, number_result(2), Body().u8(0x26).u16(0))});
    XlsReader r = open_xls_ok(book.file());
    auto formulas = xls_formula_range_by_name(r, "S");
    ASSERT_TRUE(formulas);
    EXPECT_EQ(formulas->start(), (CellPosition{1, 1}));
    EXPECT_EQ(formulas->end(), (CellPosition{2, 3}));
    EXPECT_EQ(formulas->get({1, 1})->view(), "1");
    // Formula ranges are full rectangles, so a position without a formula, such as (1, 2), holds
    // an empty text.
    EXPECT_TRUE(formulas->get({1, 2})->empty());
    // A formula that cannot be decoded does not fail the read. Its text becomes a message naming
    // the cell and the token, 38 being 0x26 in decimal.
    EXPECT_EQ(formulas->get({2, 3})->view(), "Unrecognised formula for cell (2, 3): Unrecognized { typ: \"ptg\", val: 38 }");
    const XlsReader no_formulas = open_xls_ok(XlsBook().sheet("S", {}).file());
    // A sheet that exists but has no formulas gives an empty range, not an error.
    EXPECT_TRUE(xls_formula_range_by_name(no_formulas, "S")->is_empty());

    // A shared formula's cells have empty texts (the range's filler); one
    // that comes after an earlier text at its cell still replaces it.
    const Bytes exp = Body().u8(0x01).u16(0).u16(0);
    // Token 0x1E followed by a 16-bit 5 is an integer constant, so this formula's text is "5".
    const Bytes five = Body().u8(0x1E).u16(5);
    XlsBook shared = book_with_styles();
    // Cell (1, 1) comes twice, first with the text "5" and last as a shared formula. The records
    // are also out of column order in row 1, so the result cannot depend on sorted input.
    shared.sheet("S", {formula(0, 0, 0, number_result(1), five), formula(0, 1, 0, number_result(1), exp),
                       formula(0, 2, 0, number_result(1), five), formula(1, 1, 0, number_result(1), five),
                       formula(1, 0, 0, number_result(1), five), formula(1, 1, 0, number_result(1), exp)});
    shared.sheet("Only", {formula(3, 3, 0, number_result(1), exp), formula(4, 5, 0, number_result(1), exp)});
    XlsReader sr = open_xls_ok(shared.file());
    auto texts = xls_formula_range_by_name(sr, "S");
    ASSERT_TRUE(texts);
    std::vector<std::string> got;
    for (const SharedString& t : texts->cells()) got.emplace_back(t.view());
    // Two rows of three, row by row. Cell (0, 1) is a shared formula, (1, 1) lost its "5" to the
    // later one, and (1, 2) had no formula at all.
    EXPECT_EQ(got, (std::vector<std::string>{"5", "", "5", "5", "", ""}));
    // With no text but empty ones, nothing is stored per cell. The rectangle is still tracked,
    // which is why the range below runs from (3, 3) to (4, 5).
    EXPECT_TRUE(sr.sheets.at("Only").formulas.cells.empty());
    auto only = xls_formula_range_by_name(sr, "Only");
    EXPECT_EQ(only->start(), (CellPosition{3, 3}));
    EXPECT_EQ(only->end(), (CellPosition{4, 5}));

    // Texts that are all empty keep only the rectangle they span.
    const FormulaTexts empty_texts{{}, CellArea{{2, 1}, {3, 4}}};
    // Two rows by four columns, so the range is filled with eight empty texts although the list of
    // cells is empty.
    auto range = formula_range(empty_texts);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->start(), (CellPosition{2, 1}));
    EXPECT_EQ(range->end(), (CellPosition{3, 4}));
    for (const SharedString& text : range->cells()) EXPECT_TRUE(text.empty());
}

TEST(XlsSheet, EmbeddedSubstreamsAreSkipped) {
    XlsBook book = book_with_styles();
    // The second BOF is nested in the first, so the reader has to count depth. The first EOF
    // closes only the inner substream, which is why the number at (7, 7) is still skipped. The
    // second closes the outer one, and (1, 0) belongs to the sheet again. If any EOF ended the
    // sheet, that last cell would be lost.
    book.sheet("S", {
                        number(0, 0, 0, 1),
                        bof(0x0600, 0x0020),  // a chart inside the sheet
                        number(5, 5, 0, 2),
                        bof(0x0600, 0x0020),
                        number(6, 6, 0, 3),
                        eof(),
                        number(7, 7, 0, 4),
                        eof(),
                        number(1, 0, 0, 5),
                    });
    XlsReader r = open_xls_ok(book.file());
    EXPECT_EQ(sheet_cells(r, "S"), (std::map<std::pair<std::uint32_t, std::uint32_t>, CellData>{
                                       {{0, 0}, CellData::floating(1)}, {{1, 0}, CellData::floating(5)}}));
}

TEST(XlsSheet, ASheetEndsAtItsEof) {
    // The records after the sheet's EOF belong to no sheet; a sheet whose
    // offset is the end of the stream has no cells.
    XlsBook book = book_with_styles();
    // The EOF in the middle is at the sheet's own level, with no BOF open inside the sheet, so it
    // ends the sheet and the number at (9, 9) is not read.
    book.sheet("S", {number(0, 0, 0, 1), eof(), number(9, 9, 0, 2)});
    XlsReader r = open_xls_ok(book.file());
    EXPECT_EQ(sheet_cells(r, "S").size(), 1u);

    // The raw workbook stream is needed here, before it is wrapped into a file, so that the
    // sheet's offset can be overwritten in place. The 4 added below skips the BoundSheet8 record
    // header, as the offset is the first field of its body.
    Bytes stream = XlsBook().sheet("Last", {}).stream();
    // Point the BoundSheet8 record (right after the 20-byte BOF) at the end.
    put_u32(stream, 20 + 4, static_cast<std::uint32_t>(stream.size()));
    // An offset equal to the stream size is the highest one accepted. One more fails the open, as
    // SheetOffsetsAndRecordsCutShort shows.
    XlsReader last = open_xls_ok(xls_file(stream));
    EXPECT_TRUE(xls_sheet_range_by_name(last, "Last")->is_empty());
}

TEST(XlsSheet, SheetsOfOneName) {
    XlsBook book = book_with_styles();
    book.sheet("Twin", {number(0, 0, 0, 1)}).sheet("Twin", {number(0, 0, 0, 2)});
    XlsReader r = open_xls_ok(book.file());
    // Both entries stay in the sheet list, but cells are looked up by name, so the two share one
    // entry there and the later sheet wins.
    EXPECT_EQ(r.metadata.sheets.size(), 2u);
    EXPECT_EQ(sheet_cells(r, "Twin").at({0, 0}), CellData::floating(2));
}

TEST(XlsSheet, MergedRegions) {
    XlsBook book = book_with_styles();
    // A sheet may hold several MergeCells records, and their regions are joined in record order.
    // The last region has its end before its start and is expected back unchanged: regions are
    // neither sorted nor normalised.
    book.sheet("M", {mergecells({{{0, 0}, {1, 2}}, {{5, 1}, {5, 3}}}), number(0, 0, 0, 1), mergecells({{{9, 9}, {8, 8}}})});
    book.sheet("Plain", {number(0, 0, 0, 1)});
    XlsReader r = open_xls_ok(book.file());
    EXPECT_EQ(xls_merged_regions_by_name(r, "M").value(),
              (std::vector<CellArea>{{{0, 0}, {1, 2}}, {{5, 1}, {5, 3}}, {{9, 9}, {8, 8}}}));
    // A sheet without merged cells gives an empty list, while an unknown name is an error.
    EXPECT_TRUE(xls_merged_regions_by_name(r, "Plain")->empty());
    // Sheet names are matched by exact case, so "plain" does not find "Plain". The same holds for
    // cell ranges below.
    EXPECT_EQ(xls_merged_regions_by_name(r, "plain").error().message(), "Worksheet 'plain' not found");
    EXPECT_EQ(xls_sheet_range_by_name(r, "m").error().message(), "Worksheet 'm' not found");
    // Besides the message, the error keeps its kind and the name that was asked for, so callers
    // need not parse the text.
    EXPECT_EQ(xls_sheet_range_by_name(r, "m").error().get<XlsReadError::WorksheetNotFound>()->name, "m");
}

TEST(XlsSheet, DimensionsAreOnlyAHint) {
    struct Case {
        const char* what;
        // The end values of a Dimensions record are one past the last row and column: the true
        // claim for cells in rows 0 to 2 and columns 0 to 1 is (0, 3, 0, 2). The BIFF5 form has
        // 16-bit rows and a 10-byte body, and it is accepted although the other form needs 14
        // bytes.
        Record dimensions;
    } cases[] = {
        {"true claim", dimensions8(0, 3, 0, 2)},
        {"claim too small", dimensions8(1, 2, 1, 2)},
        {"claim of a whole sheet", dimensions8(0, 65536, 0, 256)},
        {"claim of nothing", dimensions8(0, 0, 0, 0)},
        {"BIFF5 form", {rt::dimensions, Body().u16(0).u16(3).u16(0).u16(2).u16(0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XlsBook book = book_with_styles();
        // The last two cells are out of row order, and the range must still run from (0, 0) to (2,
        // 1). The bounds come from the cells themselves, whatever the Dimensions record claims.
        book.sheet("S", {c.dimensions, number(0, 0, 0, 1), number(2, 1, 0, 2), number(1, 0, 0, 3)});
        XlsReader r = open_xls_ok(book.file());
        auto range = xls_sheet_range_by_name(r, "S");
        ASSERT_TRUE(range);
        EXPECT_EQ(range->start(), (CellPosition{0, 0}));
        EXPECT_EQ(range->end(), (CellPosition{2, 1}));
        EXPECT_EQ(cells_of(range.value()).size(), 3u);
    }
}

TEST(XlsSheet, FailuresOfTheSheetPass) {
    struct Case {
        const char* what;
        Record record;
        // Expected lengths follow from the counts in the record. MulRk needs 6 bytes plus 6 per
        // column, so columns 1 to 2 need 18. With first column 5 and last column 3 the count wraps
        // to 65535 in 16 bits, and 65535 * 6 + 6 is 393216. MergeCells needs 2 bytes plus 8 per
        // region, so two regions need 18.
        std::string error;
    } cases[] = {
        {"Formula", {rt::formula, Body().zeros(19)}, "Invalid Formula length, expected at least 20, found 19"},
        {"String", {rt::string, {1}}, "Invalid string length, expected at least 3, found 1"},
        {"Label", {rt::label, Body().zeros(5)}, "Invalid label length, expected at least 6, found 5"},
        {"Label string", {rt::label, Body().zeros(7)}, "Invalid string length, expected at least 3, found 1"},
        {"RString", {rt::rstring, Body().zeros(5)}, "Invalid label length, expected at least 6, found 5"},
        {"LabelSst", {rt::labelsst, Body().zeros(9)}, "Invalid label sst length, expected at least 10, found 9"},
        {"Number", {rt::number, Body().zeros(13)}, "Invalid number length, expected at least 14, found 13"},
        {"RK", {rt::rk, Body().zeros(9)}, "Invalid rk length, expected at least 10, found 9"},
        {"MulRk under 6 bytes", {rt::mulrk, Body().zeros(5)}, "Invalid rk length, expected at least 6, found 5"},
        {"MulRk count and length disagree", {rt::mulrk, Body().u16(0).u16(1).u16(0).u32(2).u16(2)},
         "Invalid rk length, expected at least 18, found 12"},
        {"MulRk last column before the first", {rt::mulrk, Body().u16(0).u16(5).u16(0).u32(2).u16(3)},
         "Invalid rk length, expected at least 393216, found 12"},
        {"BoolErr", {rt::boolerr, Body().zeros(7)}, "Invalid BoolErr length, expected at least 8, found 7"},
        {"BoolErr fError", boolerr(0, 0, 1, 3), "Unrecognized fError: 0x3"},
        {"BoolErr error code", boolerr(0, 0, 0x30, 1), "Unrecognized error: 0x30"},
        {"Formula result kind", formula(0, 0, 0, special_result(4)), "Unrecognized error: 0x4"},
        {"Formula error code", formula(0, 0, 0, special_result(2, 0x99)), "Unrecognized error: 0x99"},
        {"Dimensions", {rt::dimensions, Body().zeros(12)}, "Invalid dimensions length, expected at least 14, found 12"},
        {"MergeCells", {rt::mergecells, {1}}, "Invalid MergeCells length, expected at least 2, found 1"},
        {"MergeCells count past the body", {rt::mergecells, Body().u16(2).zeros(8)},
         "Invalid MergeCells length, expected at least 18, found 10"},
        {"cells spanning too much", {rt::mulrk, Body().u16(65535).u16(65534).u16(0).u32(2).u16(0).u32(2).u16(65535)},
         "Invalid cell range length, expected at least 4294967296, found 16777216"},
        // One column more than 65,536 rows of 256 columns.
        {"cells spanning more than a sheet", number(65535, 256, 0, 2),
         "Invalid cell range length, expected at least 16842752, found 16777216"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XlsBook book = book_with_styles();
        // The number at (0, 0) comes first so that the two spanning cases have a rectangle
        // starting there. With the cell at (65535, 256) it covers 65536 * 257 = 16842752 cells,
        // over the limit of 65536 * 256 = 16777216.
        book.sheet("S", {number(0, 0, 0, 1), c.record});
        // Sheets are read while the workbook is opened, so a bad cell record makes the open itself
        // fail, not a later request for the range.
        EXPECT_EQ(open_xls_error(book.file()), c.error);
    }
    // Columns past the 256th are kept while the rectangle is one a sheet
    // could hold.
    XlsBook wide = book_with_styles();
    // Column 300 would not fit a 256-column sheet, but the rectangle has 1001 * 301 = 301301
    // cells, far below the limit. The bound is on the area, not on the column.
    wide.sheet("S", {number(0, 0, 0, 1), number(1000, 300, 0, 2)});
    XlsReader wide_reader = open_xls_ok(wide.file());
    EXPECT_EQ(xls_sheet_range_by_name(wide_reader, "S")->end(), (CellPosition{1000, 300}));
    // Formula texts are bounded alike, when their range is asked for.
    const FormulaTexts far{{}, CellArea{{0, 0}, {65535, 256}}};
    // The list of texts is empty, so the error comes from the rectangle alone: it must be checked
    // before a range of that size is filled.
    EXPECT_EQ(formula_range(far).error().message(), "Invalid cell range length, expected at least 16842752, found 16777216");

    // A MulRk whose last column is one before its first holds no cells.
    XlsBook empty_mulrk = book_with_styles();
    // Columns 5 to 4 give a count of 4 - 5 + 1 = 0, and the 6 bytes present are exactly what zero
    // columns need. One column less would wrap the count, as in the failing case above.
    empty_mulrk.sheet("S", {{rt::mulrk, Body().u16(0).u16(5).u16(4)}});
    XlsReader empty = open_xls_ok(empty_mulrk.file());
    EXPECT_TRUE(xls_sheet_range_by_name(empty, "S")->is_empty());
}

TEST(XlsSheet, SheetOffsetsAndRecordsCutShort) {
    Bytes stream = XlsBook().sheet("S", {}).stream();
    // The same field as in ASheetEndsAtItsEof, now one past the end of the stream.
    put_u32(stream, 20 + 4, static_cast<std::uint32_t>(stream.size() + 1));
    EXPECT_EQ(open_xls_error(xls_file(stream)), "End of stream 'sheet offset'");

    Bytes cut = XlsBook().sheet("S", {number(0, 0, 0, 1)}).stream();
    cut.resize(cut.size() - 6);  // into the number record
    // The number record's header is still whole and only its body is cut, so the error names the
    // record length and not the type and length.
    EXPECT_EQ(open_xls_error(xls_file(cut)), "End of stream 'record length'");
}

TEST(XlsSheet, CellsTakenAndReadAgain) {
    // The first request takes the cells the open read; later ones read the
    // sheet again from the source, with the same result.
    XlsBook book = book_with_styles();
    std::vector<Record> many;
    // 400 number records of 18 bytes each make 7200 bytes. That is over the 4096 bytes below which
    // a compound file keeps a stream in its mini stream, hence the regular sectors. Columns run
    // from 0 to 6, and XF 1 makes the values dates.
    for (std::uint16_t r = 0; r < 400; ++r) many.push_back(number(r, r % 7, 1, r * 0.5));  // regular sectors
    many.push_back(labelsst(2, 9, 0, 1));
    many.push_back(label8(3, 9, u"text"));
    book.sheet("Big", many).sheet("Small", {number(1, 1, 0, 2)});
    const Bytes file = book.file();
    for (const XlsSource kind : xls_sources) {
        for (const HeaderRowOption option : {HeaderRowOption::all_rows(), HeaderRowOption::start_at_row(5)}) {
            SCOPED_TRACE(xls_source_name(kind));
            auto opened = open_xls_via(kind, file);
            ASSERT_TRUE(opened);
            XlsReader& r = opened.value();
            // The option is changed after the open, when the cells have already been read. The
            // result must still follow it, so the header row has to be applied when a range is
            // requested.
            r.options.header_row = option;
            // This copy is made before any take and leaves the reader's cells in place, so it
            // serves as the reference for every later result.
            const auto copy = xls_sheet_range_by_name(r, "Big");
            ASSERT_TRUE(copy);
            EXPECT_EQ(copy->start().row, option.kind() == HeaderRowOption::Kind::AllRows ? 0u : 5u);
            // The first round takes the stored cells out of the reader; the other two find them
            // gone and must read the sheet again from the source.
            for (int i = 0; i < 3; ++i) {
                auto taken = take_xls_sheet_range(r, "Big");
                ASSERT_TRUE(taken) << taken.error().message();
                EXPECT_EQ(cells_of(taken.value()), cells_of(copy.value()));
                EXPECT_EQ(taken->start(), copy->start());
                EXPECT_EQ(taken->end(), copy->end());
            }
            // The copying request must also work once the cells were taken, not just the taking
            // one.
            EXPECT_EQ(cells_of(xls_sheet_range_by_name(r, "Big").value()), cells_of(copy.value()));
            // The one cell of this sheet is in row 1, so starting at row 5 leaves none. Taking
            // "Big" before must not have disturbed the other sheet.
            EXPECT_EQ(cells_of(take_xls_sheet_range(r, "Small").value()).size(),
                      option.kind() == HeaderRowOption::Kind::AllRows ? 1u : 0u);
            EXPECT_EQ(take_xls_sheet_range(r, "small").error().message(), "Worksheet 'small' not found");
        }
    }
}

TEST(XlsSheet, HeaderRowOption) {
    XlsBook book = book_with_styles();
    book.sheet("S", {number(2, 1, 0, 1), number(4, 2, 0, 2)});
    const Bytes file = book.file();
    struct Case {
        HeaderRowOption option;
        // Start and end are inclusive. A start row of 0 adds empty rows above the first cell at
        // (2, 1). A start row of 3 drops that cell, yet the range keeps starting at column 1
        // although the remaining cell is in column 2: the option moves the first row and leaves
        // the columns alone. Row 5 lies past the last cell, so nothing remains.
        CellPosition start, end;
        bool empty;
    } cases[] = {
        {HeaderRowOption::all_rows(), {2, 1}, {4, 2}, false},
        {HeaderRowOption::start_at_row(0), {0, 1}, {4, 2}, false},
        {HeaderRowOption::start_at_row(3), {3, 1}, {4, 2}, false},
        {HeaderRowOption::start_at_row(5), {0, 0}, {0, 0}, true},
    };
    for (const Case& c : cases) {
        // Here the option is passed in at the open, while CellsTakenAndReadAgain sets it
        // afterwards.
        auto r = open_xls(std::make_unique<platform::MemorySource>(file), XlsOptions{std::nullopt, c.option});
        ASSERT_TRUE(r);
        auto range = xls_sheet_range_by_name(r.value(), "S");
        ASSERT_TRUE(range);
        // An empty range reports (0, 0) for both start and end, the same as a range of one cell at
        // the origin, so emptiness needs its own check.
        EXPECT_EQ(range->is_empty(), c.empty);
        EXPECT_EQ(range->start(), c.start);
        EXPECT_EQ(range->end(), c.end);
    }
}

}  // namespace
}  // namespace lorvane::xls
