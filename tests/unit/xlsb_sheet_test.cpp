// Sheet cells of xlsb packages: every cell record and its value, serial
// dates, rows and short cell records, the sheet's part and its blocks, the
// header-row option, and every way a sheet read fails.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/log.hpp"
#include "xlsb/cells_reader.hpp"
#include "xlsb_test_support.hpp"

namespace {

using namespace lorvane;
using namespace lorvane::testing;
using namespace lorvane::testing::xlsb;
using namespace std::string_literals;

// Taken from the error itself, so the tests for truncated parts follow its wording if that
// changes.
const std::string unexpected_eof = XlsbReadError(platform::IoError::unexpected_eof()).message();

// Positions are zero-based and absolute in the sheet, not offsets into the range that held the
// cell.
struct Cell {
    std::uint32_t row;
    std::uint32_t column;
    CellData value;
};

// The non-empty cells of a range, with their positions.
std::vector<Cell> cells_of(const CellRange<CellData>& range) {
    std::vector<Cell> out;
    for (std::uint32_t r = 0; r < range.height(); ++r) {
        const auto row = range.row(r);
        // Range indexes count from the range's own start, so the start is added back. In a range
        // starting at (1, 1), r = 0 and c = 0 give the cell at row 1, column 1.
        for (std::uint32_t c = 0; c < row.size(); ++c)
            if (!row[c].is_empty()) out.push_back({range.start().row + r, range.start().column + c, row[c]});
    }
    return out;
}

// Expected cells must be listed row by row and by rising column, the order in which cells_of walks
// the range.
void expect_cells(const CellRange<CellData>& range, const std::vector<Cell>& expected) {
    const auto got = cells_of(range);
    // A differing count stops this helper before the loop could index past the shorter list. It
    // ends only the helper, so the calling test still runs on.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].row, expected[i].row);
        EXPECT_EQ(got[i].column, expected[i].column);
        EXPECT_EQ(got[i].value, expected[i].value);
    }
}

ExcelSerialDate serial(double v, SerialDateKind kind = SerialDateKind::DateTime, bool is_1904 = false) {
    return {v, kind, is_1904};
}

// Gives the upper 32 bits of a double, which is the floating form of an RK number. The two lowest
// bits of that form are flags, so only values whose remaining bits are all zero survive: 1.0 gives
// 0x3FF00000 and -2.5 gives 0xC0040000.
std::uint32_t rk_of_double(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return static_cast<std::uint32_t>(bits >> 32);
}

TEST(XlsbSheet, RkForms) {
    struct Case {
        std::uint32_t rk;
        CellData value;
    };
    // Bit 0 means divide by 100 and bit 1 means the upper 30 bits are a signed integer. 0x192 is
    // 402 = 100 * 4 + 2, hence 100; 0x193 also sets bit 0, hence 1.0. The negative cases need a
    // shift that keeps the sign: -5 * 4 with bit 1 set must come back as -5.
    const Case cases[] = {
        {0x192, CellData::integer(100)},
        {0x193, CellData::floating(1.0)},  // integer form divided by 100 is never an Int
        {static_cast<std::uint32_t>(-5 * 4) | 2, CellData::integer(-5)},
        {static_cast<std::uint32_t>(-5 * 4) | 3, CellData::floating(-0.05)},
        {0x7FFFFFFE, CellData::integer(0x1FFFFFFF)},
        {rk_of_double(1.0), CellData::floating(1.0)},
        {rk_of_double(1.0) | 1, CellData::floating(0.01)},
        {rk_of_double(-2.5), CellData::floating(-2.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rk);
        EXPECT_EQ(to_owned_cell_value(lorvane::xlsb::rk_number(c.rk)), c.value);
    }
}

// Every record that gives a cell, in its long and short forms.
TEST(XlsbSheet, CellRecordValues) {
    // Row 0 uses the long records, which carry their own column; row 1 uses the short ones, which
    // take columns 0 to 5 purely from their order. The short boolean holds the byte 2, so any
    // nonzero byte tested here counts as true, not just 1.
    const std::string cells = row_hdr(0) + cell_rk(0, 0x192) + cell_real(1, 2.5) + cell_bool(2, true) +
                              cell_bool(3, false) + cell_st(4, "inline ✓") + cell_isst(5, 1) +
                              cell_error(6, 0x2A) + fmla_num(7, -1.25) + fmla_bool(8, true) +
                              fmla_string(9, "from formula") + rich_string(10, "rich") + row_hdr(1) +
                              record(13, short_head(0) + u32(0x193)) + record(16, short_head(0) + f64(3.5)) +
                              record(15, short_head(0) + "\2"s) + record(17, short_head(0) + wide("short")) +
                              record(18, short_head(0) + u32(0)) + record(14, short_head(0) + "\x07"s);
    // Shared string cells hold an index into this list, so index 1 in row 0 reads "one" and index
    // 0 in row 1 reads "zero".
    const auto range = read_sheet(xlsb_with_cells(cells, {"zero", "one"}));
    expect_cells(range, {
                            {0, 0, CellData::integer(100)},
                            {0, 1, CellData::floating(2.5)},
                            {0, 2, CellData::boolean(true)},
                            {0, 3, CellData::boolean(false)},
                            {0, 4, CellData::text("inline ✓")},
                            {0, 5, CellData::text("one")},
                            {0, 6, CellData::error(CellErrorValue::NotAvailable)},
                            {0, 7, CellData::floating(-1.25)},
                            {0, 8, CellData::boolean(true)},
                            {0, 9, CellData::text("from formula")},
                            {0, 10, CellData::text("rich")},
                            {1, 0, CellData::floating(1.0)},
                            {1, 1, CellData::floating(3.5)},
                            {1, 2, CellData::boolean(true)},
                            {1, 3, CellData::text("short")},
                            {1, 4, CellData::text("zero")},
                            {1, 5, CellData::error(CellErrorValue::DivisionByZero)},
                        });
}

TEST(XlsbSheet, ErrorCodes) {
    const std::pair<std::uint8_t, CellErrorValue> codes[] = {
        {0x00, CellErrorValue::NullIntersection}, {0x07, CellErrorValue::DivisionByZero},
        {0x0F, CellErrorValue::BadValue},         {0x17, CellErrorValue::BadReference},
        {0x1D, CellErrorValue::BadName},          {0x24, CellErrorValue::BadNumber},
        {0x2A, CellErrorValue::NotAvailable},     {0x2B, CellErrorValue::GettingData},
    };
    std::string cells = row_hdr(0);
    std::vector<Cell> expected;
    for (std::uint32_t i = 0; i < std::size(codes); ++i) {
        // The loop index serves as the column, so each code lands in its own cell and a wrong
        // mapping is traced to one entry.
        cells += cell_error(i, codes[i].first);
        expected.push_back({0, i, CellData::error(codes[i].second)});
    }
    expect_cells(read_sheet(xlsb_with_cells(cells)), expected);
    // An unknown code fails the whole sheet read instead of dropping the cell, in the long record
    // and in the short one. The message gives the code in decimal, so 0x2C appears as 44.
    for (const std::uint8_t code : {0x01, 0x2C, 0xFF}) {
        EXPECT_EQ(sheet_error(xlsb_with_cells(row_hdr(0) + cell_error(0, code))),
                  "Unsupported Cell Error code " + std::to_string(code));
        EXPECT_EQ(sheet_error(xlsb_with_cells(row_hdr(0) + record(14, short_head(0) + u8(code)))),
                  "Unsupported Cell Error code " + std::to_string(code));
    }
}

// A number whose cell format is a date or duration format becomes a serial
// date in the workbook's date system; other values and styles past the
// format list are left alone.
TEST(XlsbSheet, DateRule) {
    // A cell's style is an index into this list, and the entry is a number format id. Style 1
    // gives format 14, a date; style 2 gives 46, a duration; style 3 gives 164, the custom
    // "[mm]:ss" defined below, also a duration. Style 4 is the first one past the list.
    const std::vector<std::uint16_t> xfs = {0, 14, 46, 164};
    // The last cell's style is 0x10001. If it were cut to 16 bits it would become 1 and turn the
    // number into a date, so the expected plain integer 100 proves that the high bits are kept.
    // The short cell follows column 7 and therefore lands in column 8.
    const std::string cells = row_hdr(0) + cell_rk(0, 0x192, 1) + cell_rk(1, 0x192, 2) + cell_real(2, 1.5, 1) +
                              fmla_num(3, 2.25, 3) + cell_real(4, 7.0, 4) + cell_rk(5, 0x193, 1) +
                              cell_bool(6, true, 1) + cell_st(7, "t", 1) + record(16, short_head(2) + f64(0.5)) +
                              cell_rk(9, 0x192, 0x10001);
    // The serial number is the same in both date systems; only the flag stored beside it differs.
    // Nothing shifts the value while the sheet is read.
    for (const bool is_1904 : {false, true}) {
        ZipParts parts = xlsb_with_cells(cells, {}, xfs, {{164, "[mm]:ss"}});
        // Replaces the workbook part, because the date system is a workbook property and not one
        // of the sheet.
        set_part(parts, "xl/workbook.bin", workbook_bin(wb_prop(is_1904) + bundle_sheet(0, "rId1", "Sheet1")));
        const auto D = SerialDateKind::DateTime;
        const auto T = SerialDateKind::TimeDelta;
        expect_cells(read_sheet(parts), {
                                            {0, 0, CellData::serial_date(serial(100.0, D, is_1904))},
                                            {0, 1, CellData::serial_date(serial(100.0, T, is_1904))},
                                            {0, 2, CellData::serial_date(serial(1.5, D, is_1904))},
                                            {0, 3, CellData::serial_date(serial(2.25, T, is_1904))},
                                            {0, 4, CellData::floating(7.0)},
                                            {0, 5, CellData::serial_date(serial(1.0, D, is_1904))},
                                            {0, 6, CellData::boolean(true)},
                                            {0, 7, CellData::text("t")},
                                            {0, 8, CellData::serial_date(serial(0.5, T, is_1904))},
                                            {0, 9, CellData::integer(100)},
                                        });
    }
    // Without a styles part no number is a date.
    expect_cells(read_sheet(xlsb_with_cells(row_hdr(0) + cell_rk(0, 0x192, 1))), {{0, 0, CellData::integer(100)}});
}

TEST(XlsbSheet, RowsAndShortCells) {
    // Cells before the first row header are in row 0.  A short cell stands
    // after the previous cell of its row, blank and formula-error cells
    // included, and at column 0 after a row header.
    const std::string cells = cell_rk(2, 0x192) + row_hdr(4) + cell_rk(3, 0x196) +
                              record(13, short_head(0) + u32(0x19A)) + record(12, short_head(0)) +
                              record(15, short_head(0) + "\1"s) + cell_blank(9) + fmla_error(10, 0x07) +
                              record(13, short_head(0) + u32(0x19E)) + row_hdr(6) +
                              record(16, short_head(0) + f64(8.0));
    // In row 4 the long cell stands at column 3, so the short ones take 4, 5 (blank) and 6. The
    // long blank at 9 and the formula error at 10 yield no cells but move the position on, which
    // puts the last short cell at 11. A position advanced only by stored cells would put it at 7.
    expect_cells(read_sheet(xlsb_with_cells(cells)), {
                                                         {0, 2, CellData::integer(100)},
                                                         {4, 3, CellData::integer(101)},
                                                         {4, 4, CellData::integer(102)},
                                                         {4, 6, CellData::boolean(true)},
                                                         {4, 11, CellData::integer(103)},
                                                         {6, 0, CellData::floating(8.0)},
                                                     });
    // The last row of the largest sheet is read; a row past it ends the
    // sheet, whatever follows.
    expect_cells(read_sheet(xlsb_with_cells(row_hdr(0x100000) + cell_bool(1, false) + row_hdr(0x100001) +
                                            "garbage after the end"s)),
                 {{0x100000, 1, CellData::boolean(false)}});
    // Blank and formula-error cells add no cells.
    EXPECT_TRUE(read_sheet(xlsb_with_cells(row_hdr(3) + cell_blank(2) + fmla_error(5, 0x2A) + record(12, "\0\0\0\0"s)))
                    .is_empty());
    // A cell table with no records is a valid sheet and gives an empty range, not an error.
    EXPECT_TRUE(read_sheet(xlsb_with_cells("")).is_empty());
}

// Long records among the cells, which cross the read buffer's end: a blank
// cell's column still places the short cell after it, a long string cell
// is read whole, and records passed over change nothing.
TEST(XlsbSheet, LongRecordsAmongTheCells) {
    // Far longer than the 8192-byte read buffer, so a record with this padding cannot be viewed in
    // one piece there. Its column must still be taken from the first bytes before the rest is
    // passed over.
    const std::string padding(100000, '\x7F');
    const std::string text(60000, 'z');
    const std::string cells = row_hdr(2) + record(1, cell_head(5, 0) + padding) + record(13, short_head(0) + u32(0x192)) +
                              record(1000, padding) + cell_st(9, text) + record(11, cell_head(20, 0) + padding) +
                              record(13, short_head(0) + u32(0x196));
    // Columns 6 and 21 follow the padded cells at 5 and 20. Losing the column of a record that is
    // otherwise skipped would move them.
    expect_cells(read_sheet(xlsb_with_cells(cells)), {
                                                         {2, 6, CellData::integer(100)},
                                                         {2, 9, CellData::text(text)},
                                                         {2, 21, CellData::integer(101)},
                                                     });
}

// The searches for the dimension and the cell table pass over what stands
// before them, whole blocks included.
TEST(XlsbSheet, RecordsBeforeTheCells) {
    // A complete cell table holding 101 at (0, 0), planted inside blocks that must be skipped. If
    // a search looked inside such a block, this table would be taken for the real one and the
    // value would show up in the result.
    const std::string hidden_cells = record(145) + row_hdr(0) + cell_rk(0, 0x196) + record(146);
    // The blocks 133 to 134, 37 to 38 and 390 to 391 each wrap a hidden table, while 485 and 999
    // stand alone and must not swallow what follows. The real table comes last. The dimension
    // claims rows 0 to 9 and columns 0 to 3, yet the range holds just the one cell at (1, 1).
    const std::string part = record(129) + record(147, std::string(20, '\0')) + record(148, u32(0) + u32(9) + u32(0) + u32(3)) +
                             record(133) + hidden_cells + record(134) + record(37) + hidden_cells + record(38) +
                             record(485, "x"s) + record(390) + hidden_cells + record(391) + record(999) + record(145) +
                             row_hdr(1) + cell_rk(1, 0x192) + record(146) + record(130);
    expect_cells(read_sheet(with_sheet(part)), {{1, 1, CellData::integer(100)}});
}

TEST(XlsbSheet, SheetErrors) {
    struct Case {
        const char* name;
        std::string part;
        std::string message;
    };
    // A valid start up to the opening of the cell table, so that the cases built on it can fail
    // only among the cell records.
    const std::string begin = record(129) + ws_dim(0, 0, 0, 0) + record(145);
    // The record cut short announces 12 bytes and has 2. The inline string announces 3 characters,
    // which need 4 + 3 * 2 = 10 bytes where 6 follow the cell head. Index 2 is the first one past
    // a table of two strings.
    const std::vector<Case> cases = {
        {"no dimension (a chart sheet's part in a worksheet's place)", record(129) + record(145) + record(146),
         unexpected_eof},
        {"no cell table", record(129) + ws_dim(0, 0, 0, 0) + record(130), unexpected_eof},
        {"the part ends in the cell table", begin + row_hdr(0) + cell_rk(0, 0x192), unexpected_eof},
        {"a record cut short", begin + row_hdr(0) + "\x02\x0c\0\0"s, unexpected_eof},
        {"dimension too short", record(129) + record(148, u32(0) + u32(0)) + record(145) + record(146),
         "Unrecognized BrtWsDim record length: 8"},
        {"row header too short", begin + record(0, "\1\0"s) + record(146), "Unrecognized BrtRowHdr record length: 2"},
        {"shared string past the table", begin + row_hdr(0) + cell_isst(0, 2) + record(146),
         "Unrecognized shared string index: 2"},
        {"short shared string past the table", begin + row_hdr(0) + record(18, short_head(0) + u32(7)) + record(146),
         "Unrecognized shared string index: 7"},
        {"inline string past its record", begin + row_hdr(0) + record(6, cell_head(0, 0) + u32(3) + "a\0"s) + record(146),
         "Wide str length exceeds buffer length (10 > 6)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parts = with_sheet(c.part);
        // Every case gets the same two strings, so valid indexes are 0 and 1.
        set_part(parts, "xl/sharedStrings.bin", shared_strings_bin({"a", "b"}));
        EXPECT_EQ(sheet_error(parts), c.message);
    }
    // Each record that gives a value, one byte short of its fields.
    const std::pair<std::uint16_t, const char*> records[] = {
        {2, "BrtCellRk"},      {3, "BrtCellError"}, {4, "BrtCellBool"},   {5, "BrtCellReal"},
        {6, "BrtCellSt"},      {7, "BrtCellIsst"},  {8, "BrtFmlaString"}, {9, "BrtFmlaNum"},
        {10, "BrtFmlaBool"},   {13, "BrtShortRk"},  {14, "BrtShortError"}, {15, "BrtShortBool"},
        {16, "BrtShortReal"},  {17, "BrtShortSt"},  {18, "BrtShortIsst"}, {62, "BrtCellRString"},
    };
    // The least body length accepted for each type. Long records start with an 8-byte head and
    // short ones with 4 bytes, followed by the value: 8 + 4 = 12 for type 2, 4 + 8 = 12 for type
    // 16. For the string types 6, 8 and 17 only the head is counted, as the text's own length is
    // checked separately.
    const std::map<std::uint16_t, std::size_t> sizes = {{2, 12}, {3, 9},  {4, 9},  {5, 16}, {6, 8},  {7, 12},
                                                        {8, 8},  {9, 16}, {10, 9}, {13, 8}, {14, 5}, {15, 5},
                                                        {16, 12}, {17, 4}, {18, 8}, {62, 9}};
    for (const auto& [type, name] : records) {
        SCOPED_TRACE(name);
        // One byte below the minimum, so type 2 gets 11 bytes and the message must end in 11. This
        // pins the exact boundary of each check.
        const std::size_t size = sizes.at(type) - 1;
        EXPECT_EQ(sheet_error(with_sheet(begin + row_hdr(0) + record(type, std::string(size, '\0')) + record(146))),
                  std::string("Unrecognized ") + name + " record length: " + std::to_string(size));
    }
    // Records whose value is not read are passed over even when short.
    expect_cells(read_sheet(with_sheet(begin + row_hdr(0) + record(1, "\0"s) + record(11) + cell_rk(1, 0x192) + record(146))),
                 {{0, 1, CellData::integer(100)}});
}

TEST(XlsbSheet, SheetsByName) {
    ZipParts parts = minimal_xlsb_parts();
    // A sheet is reached in two steps: its name gives a relationship id here, and the id gives a
    // part path in the relationships below. "Gone" is listed in both, but its part is never added.
    set_part(parts, "xl/workbook.bin",
             workbook_bin(bundle_sheet(0, "rId1", "Sheet1") + bundle_sheet(0, "rId2", "Chart") +
                          bundle_sheet(0, "rId3", "Macro") + bundle_sheet(0, "rId4", "Gone")));
    // Targets are relative to xl/. The chart is recognised while the relationship type "x" of the
    // macro sheet does not prevent it from being read as cells.
    set_part(parts, "xl/_rels/workbook.bin.rels",
             relationships_xml({{"rId1", std::string(worksheet_type), "worksheets/sheet1.bin"},
                                {"rId2", std::string(chartsheet_type), "chartsheets/sheet1.bin"},
                                {"rId3", "x", "macrosheets/sheet1.bin"},
                                {"rId4", "x", "worksheets/missing.bin"}}));
    set_part(parts, "xl/chartsheets/sheet1.bin", record(129) + record(130));
    set_part(parts, "xl/macrosheets/sheet1.bin", sheet_bin(row_hdr(1) + cell_st(2, "macro")));

    std::vector<std::string> warnings;
    // The sink holds a reference to the local vector, so it must be cleared before the test ends,
    // or a later log call would write to a destroyed object. For that reason nothing between here
    // and the reset may return early, as a failing ASSERT would.
    platform::set_log_sink([&](const platform::LogRecord& r) {
        if (r.level == platform::LogLevel::Warn && r.target == "lorvane::xlsb") warnings.emplace_back(r.message);
    });
    // A chart sheet is not a failed read: it gives an empty range and a warning. The one call is
    // expected to log that warning three times.
    EXPECT_TRUE(read_sheet(parts, "Chart").is_empty());
    EXPECT_EQ(warnings, std::vector<std::string>(3, "'Chart' not a valid worksheet"));
    platform::set_log_sink({});

    expect_cells(read_sheet(parts, "Macro"), {{1, 2, CellData::text("macro")}});
    // Sheet names are matched with their case, unlike part names: "sheet1" does not find "Sheet1".
    EXPECT_EQ(sheet_error(parts, "sheet1"), "Worksheet 'sheet1' not found");
    // A known name whose part is absent reports the resolved path, which sets it apart from an
    // unknown name.
    EXPECT_EQ(sheet_error(parts, "Gone"), "File not found: 'xl/worksheets/missing.bin'");
    // A sheet is read afresh each time, the same each time.
    for (auto& reader : open_all_ok(parts)) {
        // Both calls use the same reader, so the second shows that reading a sheet does not use
        // the reader up.
        EXPECT_TRUE(lorvane::xlsb::sheet_range_by_name(reader, "Macro"));
        EXPECT_TRUE(lorvane::xlsb::sheet_range_by_name(reader, "Macro"));
    }
}

TEST(XlsbSheet, HeaderRow) {
    // Three cells: (0, 0), (3, 2) and (5, 1). The lowest row has a smaller column than the middle
    // one, so the start column depends on all kept cells, not just the topmost.
    const std::string cells = row_hdr(0) + cell_rk(0, 0x192) + row_hdr(3) + cell_rk(2, 0x196) + row_hdr(5) +
                              cell_rk(1, 0x19A);
    struct Case {
        std::uint32_t header;
        CellPosition start;
        CellPosition end;
    };
    // Cells above the header row are dropped; the range starts at the header
    // row, in the first kept cell's column.
    const Case cases[] = {{0, {0, 0}, {5, 2}}, {2, {2, 1}, {5, 2}}, {3, {3, 1}, {5, 2}}, {5, {5, 1}, {5, 1}}};
    // With header row 2 the cells (3, 2) and (5, 1) are kept. The range starts at row 2 although
    // no cell stands there, and at column 1, the smallest one kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        for (auto& reader : open_all_ok(xlsb_with_cells(cells))) {
            // The option is read from the reader when the sheet is read, so it has to be set
            // before the call.
            reader.header_row = HeaderRowOption::start_at_row(c.header);
            const auto range = lorvane::xlsb::sheet_range_by_name(reader, "Sheet1").value();
            EXPECT_EQ(range.start(), c.start);
            EXPECT_EQ(range.end(), c.end);
        }
    }
    for (auto& reader : open_all_ok(xlsb_with_cells(cells))) {
        // Row 6 lies below the last cell, so everything is dropped and the range is empty instead
        // of starting at a row without data.
        reader.header_row = HeaderRowOption::start_at_row(6);
        EXPECT_TRUE(lorvane::xlsb::sheet_range_by_name(reader, "Sheet1").value().is_empty());
    }
}

// A large sheet whose records cross the read buffer many times, with a
// dimension that is true, one that is false, and one that is absurd: the
// range is the cells' bounding box in every case.
TEST(XlsbSheet, LargeSheetsAndDimensions) {
    std::string cells;
    std::vector<Cell> expected;
    // Rows start at 1, so that the expected start (1, 1) differs from a range anchored at the
    // origin.
    for (std::uint32_t r = 1; r <= 3000; ++r) {
        cells += row_hdr(r);
        cells += cell_st(1, "row " + std::to_string(r));
        // The integer form of an RK number: row 3 gives 3 * 4 + 2 = 14, which reads back as 3. The
        // record has no column and lands in column 2, after the string in column 1.
        cells += record(13, short_head(0) + u32(r << 2 | 2));
        // Only every seventh row reaches column 3, so most rows are shorter than the range. Row 7
        // takes index 1, "b", and row 14 index 0, "a".
        if (r % 7 == 0) cells += cell_isst(3, r % 2);
        expected.push_back({r, 1, CellData::text("row " + std::to_string(r))});
        expected.push_back({r, 2, CellData::integer(r)});
        if (r % 7 == 0) expected.push_back({r, 3, CellData::text(r % 2 ? "b" : "a")});
    }
    // The arguments are first and last row, then first and last column. The second is too small
    // for the data; the third spans all 32-bit values, where last - first + 1 would wrap to 0; the
    // fourth has its first row and column past the last. None of them may limit the cells or
    // decide how much is allocated.
    for (const auto& dim : {ws_dim(1, 3000, 1, 3), ws_dim(0, 10, 0, 1), ws_dim(0, 0xFFFFFFFF, 0, 0xFFFFFFFF),
                            ws_dim(5, 1, 9, 2)}) {
        ZipParts parts = with_sheet(sheet_bin(cells, dim));
        set_part(parts, "xl/sharedStrings.bin", shared_strings_bin({"a", "b"}));
        const auto range = read_sheet(parts);
        EXPECT_EQ(range.start(), (CellPosition{1, 1}));
        EXPECT_EQ(range.end(), (CellPosition{3000, 3}));
        expect_cells(range, expected);
    }
}

TEST(XlsbSheet, RangeTooLargeToHold) {
    // Two cells are enough, because a range holds every position in its bounding box: 1048577 rows
    // by 4294967281 columns, about 4.5 * 10^15 positions. Row 0x100000 is still a legal row, so
    // the error comes from the size of the range and must be reported without trying to allocate
    // it.
    const std::string cells = row_hdr(0) + cell_rk(0, 0x192) + row_hdr(0x100000) + cell_rk(0xFFFFFFF0, 0x192);
    EXPECT_EQ(sheet_error(xlsb_with_cells(cells)), "I/O error: Cell range is too large to be held");
}

}  // namespace
