// Sheet requests on whole packages: sheet ranges by name, merged regions,
// tables and document properties.  Every package is read through a memory
// source and a file source; both must give the same answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fault.hpp"
#include "platform/log.hpp"
#include "platform/numbers.hpp"
#include "xlsx/doc_properties.hpp"
#include "xlsx/merged_cells.hpp"
#include "xlsx/sheet_range.hpp"
#include "xlsx/tables.hpp"
#include "xlsx_range_text.hpp"
#include "xlsx_test_support.hpp"

namespace lorvane::xlsx {
namespace {

using testing::both_sources;
using testing::open_xlsx_via;
using testing::set_part;
using testing::source_name;
using testing::SourceKind;
using testing::ZipParts;
using E = XlsxReadError;
using testing::area_text;
using testing::WarningLog;
// Gives the corner pair as the first line and the rows after it, so a range of n rows becomes n +
// 1 lines. An empty range becomes the single line "empty".
constexpr auto dump = testing::range_rows;

// Has no trailing slash; a use appends "/drawing" or the like.
constexpr std::string_view rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A package whose workbook lists the given sheets (name, target, type),
// each target relative to xl/.
struct SheetSpec {
    std::string name;
    std::string target;
    // A view, so a type given here must outlive the spec; the constants and literals used below
    // do. The default lets a plain worksheet be listed with just a name and a target.
    std::string_view type = testing::worksheet_type;
};

// Starts from the minimal parts, so xl/worksheets/sheet1.xml exists (without cells) whatever the
// list says. A part for any other target is for the test to add; until then the workbook names a
// part that the package lacks.
ZipParts package(const std::vector<SheetSpec>& sheets) {
    ZipParts parts = testing::minimal_xlsx_parts();
    std::string list;
    std::vector<testing::TestRelationship> rels;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // The same id goes into the sheet element and into its relationship, which is what ties a
        // sheet's name to its part. The first sheet gets rId1 and sheetId 1. Names and targets are
        // put into the XML as given, so special characters must come already escaped.
        const std::string id = "rId" + std::to_string(i + 1);
        list += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"" + id + "\"/>";
        rels.push_back({id, std::string(sheets[i].type), sheets[i].target});
    }
    set_part(parts, "xl/workbook.xml", testing::workbook_xml("<sheets>" + list + "</sheets>"));
    set_part(parts, "xl/_rels/workbook.xml.rels", testing::relationships_xml(rels));
    return parts;
}

// One worksheet "Sheet1" with the given sheetData content, shared strings
// a, b, c and cell formats 0 (general), 1 (a date), 2 (a duration).
ZipParts one_sheet(const std::string& rows, const std::string& before_data = "",
                   const std::string& after_data = "") {
    // The tests pass a dimension as before_data and mergeCells as after_data, which puts them on
    // the two sides of sheetData as in a real worksheet.
    ZipParts parts = testing::minimal_xlsx_parts();
    set_part(parts, "xl/worksheets/sheet1.xml",
             "<?xml version=\"1.0\"?><worksheet xmlns=\"x\">" + before_data + "<sheetData>" + rows + "</sheetData>" +
                 after_data + "</worksheet>");
    // A cell with t="s" names its text by zero-based index: 0 is a, 1 is b, 2 is c. An index such
    // as 9 or 77 is thus out of range, which the failure tests rely on.
    set_part(parts, "xl/sharedStrings.xml", R"(<sst count="3" uniqueCount="3"><si><t>a</t></si><si><t>b</t></si><si><t>c</t></si></sst>)");
    // A cell's s attribute is an index into cellXfs, not a numFmtId: s="1" picks format 14, a
    // built-in date that needs no numFmt entry, and s="2" picks 164, which is declared here as
    // elapsed hours.
    set_part(parts, "xl/styles.xml",
             R"(<styleSheet><numFmts count="1"><numFmt numFmtId="164" formatCode="[h]:mm:ss"/></numFmts>)"
             R"(<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/></cellXfs></styleSheet>)");
    return parts;
}

// Runs `body` on the package opened through each source; the two results
// (as texts) must agree, and the memory one is returned.
template <class F>
auto on_both(const ZipParts& parts, F body) {
    // The element type is whatever body returns, found without calling it. So body must return a
    // value that can be compared, the same type on each of its return paths; a body that only
    // makes checks returns 0.
    std::vector<decltype(body(std::declval<XlsxReader&>()))> results;
    // Each source gets a reader of its own, opened afresh, so whatever body changes in it (the
    // header row, the loaded tables) does not reach the other run or a later on_both call. Body
    // runs once per source, and so do its side effects, such as warnings.
    for (const SourceKind kind : both_sources) {
        auto reader = open_xlsx_via(kind, parts);
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // one. An exception ends the test instead, and GoogleTest reports it as a failure.
        if (!reader) throw std::runtime_error(std::string("open failed: ") + reader.error().message());
        results.push_back(body(reader.value()));
    }
    // EXPECT lets the test go on after a disagreement, so the caller's own comparison with the
    // memory result is reported too.
    EXPECT_EQ(results[0], results[1]) << "memory and file sources disagree";
    return results[0];
}

std::vector<std::string> sheet_dump(const ZipParts& parts, const std::string& name = "Sheet1") {
    // A failure is turned into a one-line list rather than thrown, so that error messages are
    // compared between the sources and with the expected text just like cells are.
    return on_both(parts, [&](XlsxReader& reader) {
        auto range = sheet_range_by_name(reader, name);
        if (!range) return std::vector<std::string>{"error: " + range.error().message()};
        return dump(range.value());
    });
}

using V = std::vector<std::string>;

TEST(SheetRange, CellsOfEveryTypeInTheirPlaces) {
    // Uses each way a cell can carry its value: a plain number, a shared string, a boolean,
    // numbers made dates by their style, an error, an inline string, a formula's text and an ISO
    // date.
    const auto parts = one_sheet(
        R"(<row r="2"><c r="B2"><v>1.5</v></c><c r="C2" t="s"><v>1</v></c><c r="D2" t="b"><v>1</v></c></row>)"
        R"(<row r="3"><c r="B3" s="1"><v>45000.5</v></c><c r="C3" s="2"><v>1.25</v></c><c r="D3" t="e"><v>#N/A</v></c></row>)"
        R"(<row r="4"><c r="B4" t="inlineStr"><is><t>in</t></is></c><c r="C4" t="str"><f>A1</f><v>s&amp;t</v></c>)"
        R"(<c r="D4" t="d"><v>2024-01-02</v></c></row>)");
    // Corners are zero-based, so B2 is (1,1) and D4 is (3,3). Serial 45000.5 is noon of
    // 2023-03-15, and 1.25 days are 1.25 * 86400 = 108000 seconds. The t="d" cell stays a text and
    // is not turned into a serial date.
    EXPECT_EQ(sheet_dump(parts), (V{"(1,1)-(3,3)", "1.5 'b' TRUE", "D2023-03-15 12:00:00 T108000s #N/A", "'in' 's&t' dt'2024-01-02'"}));
}

TEST(SheetRange, EmptyCellsDoNotWidenTheRange) {
    // Both cells have a style but no value, with and without a closing tag. Neither counts, so the
    // range is empty and does not reach to Z9.
    EXPECT_EQ(sheet_dump(one_sheet(R"(<row r="1"><c r="A1" s="1"/><c r="Z9" s="1"></c></row>)")), (V{"empty"}));
    // The cells with values are B2 and D5, which gives rows 1 to 4 and columns 1 to 3. F2 has just
    // a style; if it counted, the last column would be 5. Positions between the two cells are
    // filled with Empty.
    EXPECT_EQ(sheet_dump(one_sheet(R"(<row r="2"><c r="B2"><v>1</v></c><c r="F2" s="1"/></row><row r="5"><c r="D5"><v>2</v></c></row>)")),
              (V{"(1,1)-(4,3)", "1 - -", "- - -", "- - -", "- - 2"}));
    // Empty but present values are kept: the empty text of a "str" cell.
    EXPECT_EQ(sheet_dump(one_sheet(R"(<row><c t="str"><v></v></c></row>)")), (V{"(0,0)-(0,0)", "''"}));
}

TEST(SheetRange, DimensionDoesNotDecideTheRange) {
    // A declared dimension of the whole sheet with three cells: the range
    // spans just those cells.
    const auto parts = one_sheet(R"(<row r="3"><c r="C3"><v>1</v></c><c r="D3"><v>2</v></c></row><row r="4"><c r="C4"><v>3</v></c></row>)",
                                 R"(<dimension ref="A1:XFD1048576"/>)");
    // C3 and D3 in one row and C4 in the next give a two by two range from (2,2) to (3,3), with
    // D4, which has no cell, filled as Empty.
    EXPECT_EQ(sheet_dump(parts), (V{"(2,2)-(3,3)", "1 2", "3 -"}));
    // A dimension smaller than the cells.
    EXPECT_EQ(sheet_dump(one_sheet(R"(<row><c r="E5"><v>1</v></c></row>)", R"(<dimension ref="A1"/>)")), (V{"(4,4)-(4,4)", "1"}));
}

TEST(SheetRange, LargeSheetsGrowPastTheReservationBound) {
    // More cells than the first reservation may hold, with a true, a
    // too-small and a forged dimension: the same range each time.
    std::string rows;
    // Row n holds the number n in column A and shared string 2, the text c, in column B: 120000
    // cells in all, each row different, so a lost or shifted row shows in the checks below.
    for (int r = 1; r <= 60000; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\" t=\"s\"><v>2</v></c></row>";
    }
    // The last dimension is written backwards, from B7 to A1. It too has to leave the result
    // unchanged.
    for (const std::string dimension : {"A1:B60000", "A1:B2", "A1:XFD1048576", "B7:A1"}) {
        const auto got = sheet_dump(one_sheet(rows, "<dimension ref=\"" + dimension + "\"/>"));
        // 60000 rows and the corner line. This must be an ASSERT, because the checks below index
        // up to got[60000] and would read past a shorter list.
        ASSERT_EQ(got.size(), 60001u) << dimension;
        EXPECT_EQ(got[0], "(0,0)-(59999,1)") << dimension;
        EXPECT_EQ(got[1], "1 'c'") << dimension;
        EXPECT_EQ(got[60000], "60000 'c'") << dimension;
    }
}

TEST(SheetRange, LaterCellAtTheSamePositionWins) {
    // Two cells claim A1. The range holds one value for a position, so the second replaces the
    // first rather than adding a cell or failing.
    EXPECT_EQ(sheet_dump(one_sheet(R"(<row><c r="A1"><v>1</v></c><c r="A1"><v>2</v></c></row>)")), (V{"(0,0)-(0,0)", "2"}));
}

TEST(SheetRange, AbsurdRectanglesAreErrorsNotAllocations) {
    // The limit is reported as an ordinary error of the request, so the caller gets an answer
    // instead of a failed allocation.
    const V too_large{"error: Cell range is too large to be held"};
    // One cell at A1 and one at XFD1048576: 2^34 cells.
    EXPECT_EQ(sheet_dump(one_sheet(R"(<row><c r="A1"><v>1</v></c><c r="XFD1048576"><v>2</v></c></row>)")), too_large);
    // Positions near the 32-bit ends span the whole row or column range.
    EXPECT_EQ(sheet_dump(one_sheet(R"(<row><c r="A1"><v>1</v></c><c r="B4294967295"><v>2</v></c></row>)")), too_large);
    // Read as a base 26 number the letters FXSHRXW are column 2147483647, counted from one. The
    // range would be a single row, but 2^31 - 1 cells wide.
    EXPECT_EQ(sheet_dump(one_sheet(R"(<row><c r="A1"><v>1</v></c><c r="FXSHRXW1"><v>2</v></c></row>)")), too_large);
    // A huge but thin range is fine: one column of far rows.
    const auto far = sheet_dump(one_sheet(R"(<row><c r="A1"><v>1</v></c><c r="A100000"><v>2</v></c></row>)"));
    // 100000 rows and the corner line. Two cells in one column make a range of 100000 cells, which
    // is held in full even though nearly all of them are Empty.
    ASSERT_EQ(far.size(), 100001u);
    EXPECT_EQ(far[0], "(0,0)-(99999,0)");
}

TEST(SheetRange, NamesAndMissingParts) {
    // Names are compared exactly: a different case here and a leading blank below both miss
    // "Sheet1".
    const V not_found{"error: Worksheet 'sheet1' not found"};
    EXPECT_EQ(sheet_dump(one_sheet(""), "sheet1"), not_found);
    EXPECT_EQ(sheet_dump(one_sheet(""), " Sheet1"), (V{"error: Worksheet ' Sheet1' not found"}));
    // The workbook lists "Gone", but its part is not in the package. The answer is the same error
    // as for a name the workbook does not have. "Here" points to the empty sheet of the minimal
    // parts and is not affected.
    auto parts = package({{"Gone", "worksheets/gone.xml"}, {"Here", "worksheets/sheet1.xml"}});
    EXPECT_EQ(sheet_dump(parts, "Gone"), (V{"error: Worksheet 'Gone' not found"}));
    EXPECT_EQ(sheet_dump(parts, "Here"), (V{"empty"}));
    // Two sheets of one name: the first answers.
    parts = package({{"Twin", "worksheets/sheet1.xml"}, {"Twin", "worksheets/sheet2.xml"}});
    // Only the second twin has a cell, so an answer from the wrong one would be seen as a value
    // instead of "empty".
    set_part(parts, "xl/worksheets/sheet2.xml", testing::worksheet_xml(R"(<row><c><v>2</v></c></row>)"));
    EXPECT_EQ(sheet_dump(parts, "Twin"), (V{"empty"}));
}

TEST(SheetRange, ChartSheetIsAnEmptyRangeWithAWarning) {
    auto parts = package({{"Chart", "chartsheets/sheet1.xml", testing::chartsheet_type}});
    set_part(parts, "xl/chartsheets/sheet1.xml", R"(<?xml version="1.0"?><chartsheet xmlns="x"><sheetPr/><drawing/></chartsheet>)");
    // Must exist before the sheet is read, as it records from its construction on. It replaces the
    // global log sink and sets an empty one when it dies, so two recorders should not be alive at
    // once.
    WarningLog log;
    EXPECT_EQ(sheet_dump(parts, "Chart"), (V{"empty"}));
    // One request gives one warning; there are two because sheet_dump reads the sheet once per
    // source.
    EXPECT_EQ(log.lines, (V{"lorvane::xlsx: 'chartsheet' not a valid worksheet", "lorvane::xlsx: 'chartsheet' not a valid worksheet"}));
}

TEST(SheetRange, AFailureInTheMiddleGivesNoCells) {
    // The bad type is in row 500 of 600, so 499 good cells have been met when it turns up. The
    // request gives the error alone and none of those cells.
    std::string rows;
    for (int r = 1; r <= 600; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"" + (r == 500 ? " t=\"bad\"" : "") +
                "><v>" + std::to_string(r) + "</v></c></row>";
    EXPECT_EQ(sheet_dump(one_sheet(rows)), (V{"error: Unknown cell 't' attribute: \"bad\""}));
    EXPECT_EQ(sheet_dump(one_sheet(R"(<row><c><v>1</v></c></row><row><c t="s"><v>9</v></c></row>)")),
              (V{"error: Cell string index not found in shared strings table"}));
    // The reader is unchanged by the failure and serves the next request.
    auto parts = one_sheet(R"(<row><c t="s"><v>9</v></c></row>)");
    // The second sheet holds a plain number and needs nothing from the shared strings.
    set_part(parts, "xl/worksheets/sheet2.xml", testing::worksheet_xml(R"(<row><c><v>7</v></c></row>)"));
    // Rebuilds the package with a workbook that lists both sheets, then copies over the worksheet
    // and shared string parts. The old workbook and its relationships must not be copied, or they
    // would replace the new two-sheet list. The lambda reads the old parts by reference and
    // finishes before its result is assigned to them.
    parts = [&] {
        auto p = package({{"Bad", "worksheets/sheet1.xml"}, {"Good", "worksheets/sheet2.xml"}});
        for (const auto& part : parts)
            if (part.name.find("worksheets") != std::string::npos || part.name.find("Strings") != std::string::npos)
                set_part(p, part.name, part.data);
        return p;
    }();
    // Both requests go to the same reader, the failing one first, which is the point of the test.
    // The returned 0 is there just because on_both compares results.
    on_both(parts, [](XlsxReader& reader) {
        EXPECT_FALSE(sheet_range_by_name(reader, "Bad").has_value());
        auto good = sheet_range_by_name(reader, "Good");
        EXPECT_TRUE(good.has_value());
        return 0;
    });
}

TEST(SheetRange, StartAtRow) {
    // Without a dimension, and with one that holds the cells (which the
    // range is then built in directly).
    for (const std::string dimension : {"", R"(<dimension ref="A1:C8"/>)"}) {
        SCOPED_TRACE(dimension);
        // The cells lie in zero-based rows 0, 5 and 7, with A1 the only one in column A. This lets
        // the cases below tell a dropped cell from a filler row.
        const auto parts = one_sheet(
            R"(<row r="1"><c r="A1"><v>0</v></c></row>)"
            R"(<row r="6"><c r="B6"><v>5</v></c><c r="C6" t="str"><v>x</v></c></row>)"
            R"(<row r="8"><c r="B8"><v>7</v></c></row>)", dimension);
        const auto got = on_both(parts, [](XlsxReader& reader) {
            // The row is zero-based and the option belongs to the reader, so it is set before the
            // request. The next on_both call opens new readers and sees none of it.
            reader.header_row = HeaderRowOption::start_at_row(2);
            auto range = sheet_range_by_name(reader, "Sheet1");
            return range ? dump(range.value()) : V{"error"};
        });
        // The range starts at row 2 although the first cell left is in row 5, so three rows of
        // filler come first. A1 is dropped and does not widen the range: columns run from 1 to 2,
        // and rows 2 to 7 give six lines.
        EXPECT_EQ(got, (V{"(2,1)-(7,2)", "- -", "- -", "- -", "5 'x'", "- -", "7 -"}));
        // A first cell already in the header row needs no filler; cells above
        // it are dropped.
        const auto at_header = on_both(parts, [](XlsxReader& reader) {
            reader.header_row = HeaderRowOption::start_at_row(5);
            auto range = sheet_range_by_name(reader, "Sheet1");
            return range ? dump(range.value()) : V{"error"};
        });
        // Starts in the row of B6 itself, so rows 5 to 7 give three lines and the Empty row in the
        // middle is the gap in the data.
        EXPECT_EQ(at_header, (V{"(5,1)-(7,2)", "5 'x'", "- -", "7 -"}));
        // Every cell above the header row: the empty range.
        const auto none = on_both(parts, [](XlsxReader& reader) {
            reader.header_row = HeaderRowOption::start_at_row(100);
            auto range = sheet_range_by_name(reader, "Sheet1");
            return range ? dump(range.value()) : V{"error"};
        });
        // Row 100 is beyond the last cell. No filler is made up from the header row either; the
        // answer is the empty range, not an error.
        EXPECT_EQ(none, (V{"empty"}));
    }
}

TEST(SheetRange, TextsShareTheSharedStrings) {
    const auto parts = one_sheet(R"(<row><c t="s"><v>2</v></c><c t="s"><v>2</v></c></row>)");
    // Opens one source only, as the test looks at the reader's own string table and its counts,
    // which on_both could not compare.
    auto reader = open_xlsx_via(SourceKind::Memory, parts);
    ASSERT_TRUE(reader.has_value());
    auto range = sheet_range_by_name(reader.value(), "Sheet1");
    ASSERT_TRUE(range.has_value());
    ASSERT_EQ(range->cells().size(), 2u);
    // Identity compares the storage and not the characters, so equal copies of the text would fail
    // here.
    for (const CellData& c : range->cells()) EXPECT_EQ(c.as_text().identity(), reader->strings[2].identity());
    // The string table holds one reference and the two cells one each. Any further copy kept in
    // the test before this line would change the count.
    EXPECT_EQ(reader->strings[2].use_count(), 3u);
    // The range outlives the reader.
    reader = fail(E::Password{});
    // The table that held the string is gone with the reader, yet the cell still reads it, because
    // the cell's own reference keeps the text alive.
    EXPECT_EQ(range->cells()[0].as_text().view(), "c");
}

// --- merged regions -----------------------------------------------------------

// A sheet request's answer: the range's failure first, then that of the
// regions, else the range and the regions.
V request_answer(const Result<CellRange<CellData>, XlsxReadError>& range,
                 const Result<std::vector<CellArea>, XlsxReadError>& regions) {
    // The range is looked at first, so when both reads fail just its error is given. The different
    // prefixes show which half failed.
    if (!range) return V{"range error: " + range.error().message()};
    if (!regions) return V{"regions error: " + regions.error().message()};
    V out = dump(range.value());
    // This line is written even when there are no regions, so region lines cannot be mistaken for
    // rows.
    out.push_back("merged:");
    for (const CellArea& a : regions.value()) out.push_back(area_text(a));
    return out;
}

// The answer of read_sheet_with_merged_regions, which must be that of the
// two separate reads.
V sheet_request(const ZipParts& parts, const std::string& name = "Sheet1") {
    return on_both(parts, [&](XlsxReader& reader) {
        // Does three reads on one reader: the cells, the regions, then both together. The combined
        // read must match the separate ones in cells, regions and errors, whatever the earlier
        // reads left in the reader.
        auto range = sheet_range_by_name(reader, name);
        const V two_reads = request_answer(range, read_merged_regions(reader, name));
        auto both = read_sheet_with_merged_regions(reader, name);
        // The combined read can fail as a whole, for instance when there is no such sheet, or give
        // two separate results. A failure as a whole is put in the range's place, where the
        // separate reads show it as well. The regions passed with it are not looked at.
        const V one_read = both ? request_answer(both->range, both->merged)
                                : request_answer(fail(both.error()), std::vector<CellArea>());
        EXPECT_EQ(one_read, two_reads) << "one read and two reads disagree";
        return one_read;
    });
}

// Runs sheet_request first for its check alone and drops its answer, so each package given to this
// function also compares the combined read with the separate ones, even where the test is just
// about regions.
V merged(const ZipParts& parts, const std::string& name = "Sheet1") {
    (void)sheet_request(parts, name);
    return on_both(parts, [&](XlsxReader& reader) {
        auto regions = read_merged_regions(reader, name);
        if (!regions) return V{"error: " + regions.error().message()};
        V out;
        for (const CellArea& a : regions.value()) out.push_back(area_text(a));
        return out;
    });
}

TEST(MergedCells, Regions) {
    // No mergeCells element and an empty one give the same empty list, and neither is an error.
    EXPECT_EQ(merged(one_sheet("")), V{});
    EXPECT_EQ(merged(one_sheet("", "", "<mergeCells/>")), V{});
    // A single cell reference is an area of one cell, and a prefixed element counts like a plain
    // one. The corners stay as written: C3:A1 gives (2,2)-(0,0) and is not turned round.
    EXPECT_EQ(merged(one_sheet("<row><c><v>1</v></c></row>", "",
                               R"(<mergeCells count="3"><mergeCell ref="A1:B2"/><mergeCell ref="C3"/><x:mergeCell ref="C3:A1"/></mergeCells>)")),
              (V{"(0,0)-(1,1)", "(2,2)-(2,2)", "(2,2)-(0,0)"}));
    // A region without ref is skipped; only the first mergeCells counts.
    EXPECT_EQ(merged(one_sheet("", "",
                               R"(<mergeCells><mergeCell/><mergeCell ref="B2:C3"/></mergeCells><mergeCells><mergeCell ref="D4:E5"/></mergeCells>)")),
              (V{"(1,1)-(2,2)"}));
    // Whatever follows the first mergeCells is not read, broken or not.
    EXPECT_EQ(merged(one_sheet("", "", R"(<mergeCells><mergeCell ref="A1:B1"/></mergeCells><mergeCell ref="bad"/><oops)")),
              (V{"(0,0)-(0,1)"}));
}

TEST(MergedCells, Errors) {
    EXPECT_EQ(merged(one_sheet("", "", R"(<mergeCells><mergeCell ref="A1:B2:C3"/></mergeCells>)")),
              (V{"error: Range dimension must be lower than 2. Got 3"}));
    EXPECT_EQ(merged(one_sheet("", "", R"(<mergeCells><mergeCell ref="A1:B"/></mergeCells>)")),
              (V{"error: Range is missing the expected row component."}));
    EXPECT_EQ(merged(one_sheet("", "", R"(<mergeCells><mergeCell ref/></mergeCells>)")),
              (V{"error: Xml attribute error: position 1: attribute key must be directly followed by `=` or space"}));
    EXPECT_EQ(merged(one_sheet(""), "Nope"), (V{"error: Worksheet 'Nope' not found"}));
    // A part that ends inside mergeCells.
    auto parts = testing::minimal_xlsx_parts();
    // The first mergeCells is never closed. The region already read is not returned; the request
    // fails as a whole.
    set_part(parts, "xl/worksheets/sheet1.xml", R"(<worksheet><sheetData/><mergeCells><mergeCell ref="A1:B2"/>)");
    EXPECT_EQ(merged(parts), (V{"error: Unexpected end of xml, expecting '</>'"}));
    // A part that ends without any: nothing merged (the cells are not checked).
    set_part(parts, "xl/worksheets/sheet1.xml", R"(<worksheet><sheetData><row><c t="zz"><v>1</v></c>)");
    // The unknown cell type "zz" would be an error for the cells, but the regions are found
    // without looking at cell types.
    EXPECT_EQ(merged(parts), V{});
    // Malformed XML before mergeCells.
    set_part(parts, "xl/worksheets/sheet1.xml", R"(<worksheet><sheetData></x></sheetData></worksheet></worksheet><mergeCells/>)");
    // A starts-with test, as rfind from position 0 can match only there. The end of the message,
    // which depends on the place in the part, is left open. at(0) throws on an empty list instead
    // of reading past it.
    EXPECT_EQ(merged(parts).at(0).rfind("error: Xml error: ill-formed document", 0), 0u);
}

TEST(MergedCells, ChartSheetHasNone) {
    auto parts = package({{"Chart", "chartsheets/sheet1.xml", testing::chartsheet_type}});
    set_part(parts, "xl/chartsheets/sheet1.xml", R"(<chartsheet><drawing/></chartsheet>)");
    EXPECT_EQ(merged(parts, "Chart"), V{});
}

TEST(SheetRange, MacroSheetsAreReadLikeWorksheets) {
    auto parts = package({{"Macro1", "macrosheets/sheet1.xml",
                           "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet"}});
    set_part(parts, "xl/macrosheets/sheet1.xml",
             R"(<?xml version="1.0"?><xm:macrosheet xmlns="x" xmlns:xm="y"><sheetData>)"
             R"(<row r="1"><c r="A1" t="str"><f>RETURN()</f><v>done</v></c><c r="B1"><v>2</v></c></row>)"
             R"(</sheetData><mergeCells><mergeCell ref="A1:B1"/></mergeCells></xm:macrosheet>)");
    EXPECT_EQ(sheet_dump(parts, "Macro1"), (V{"(0,0)-(0,1)", "'done' 2"}));
    // The kind comes with the sheet list when the package is opened, so no sheet has to be read
    // first. The root element has a prefix here, and cells and regions are still found.
    EXPECT_EQ(on_both(parts, [](XlsxReader& r) { return r.metadata.sheets[0].typ; }), SheetKind::MacroSheet);
    EXPECT_EQ(merged(parts, "Macro1"), (V{"(0,0)-(0,1)"}));
}

TEST(MergedCells, OneReadWithTheCells) {
    const std::string regions = R"(<mergeCells><mergeCell ref="A1:B2"/></mergeCells>)";
    const std::string row = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";
    // Ends with the marker line, so the cases below append just the region lines they expect.
    const V one_cell{"(0,0)-(0,0)", "1", "merged:"};
    // Takes the list by value, so one_cell itself stays unchanged from case to case.
    auto with = [](V v, std::initializer_list<std::string> more) {
        v.insert(v.end(), more);
        return v;
    };
    struct Case {
        const char* name;
        std::string part;
        V answer;
    };
    auto sheet = [](const std::string& inside) { return "<?xml version=\"1.0\"?><worksheet xmlns=\"x\">" + inside + "</worksheet>"; };
    // Many cases hide mergeCells inside the cell data, where one pass over the part must notice it
    // while it reads or skips something else. The cells must come out as if it were not there: the
    // text value gives 'ab' from the characters on both sides, and the number cell left without
    // digits is dropped, so the range starts at B1.
    const std::vector<Case> cases = {
        {"after the cells", sheet("<sheetData>" + row + "</sheetData>" + regions), with(one_cell, {"(0,0)-(1,1)"})},
        {"none", sheet("<sheetData>" + row + "</sheetData><pageMargins/>"), one_cell},
        {"empty sheetData", sheet("<sheetData/>" + regions), V{"empty", "merged:", "(0,0)-(1,1)"}},
        {"prefixed", sheet("<sheetData>" + row + R"(</sheetData><x:mergeCells><x:mergeCell ref="C3"/></x:mergeCells>)"),
         with(one_cell, {"(2,2)-(2,2)"})},
        {"with a dimension", sheet(R"(<dimension ref="A1"/><sheetData>)" + row + "</sheetData>" + regions),
         with(one_cell, {"(0,0)-(1,1)"})},
        // The first mergeCells comes before the cells end: that one counts.
        {"before the cells", sheet(regions + "<sheetData>" + row + R"(</sheetData><mergeCells><mergeCell ref="C3"/></mergeCells>)"),
         with(one_cell, {"(0,0)-(1,1)"})},
        {"in a row", sheet(R"(<sheetData><row r="1"><x>)" + regions + R"(</x><c r="A1"><v>1</v></c></row></sheetData>)"),
         with(one_cell, {"(0,0)-(1,1)"})},
        {"in a formula", sheet(R"(<sheetData><row r="1"><c r="A1"><f>)" + regions + R"(</f><v>1</v></c></row></sheetData>)"),
         with(one_cell, {"(0,0)-(1,1)"})},
        {"in an inline string", sheet(R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>x</t>)" + regions +
                                      R"(</is></c></row></sheetData><mergeCells/>)"),
         V{"(0,0)-(0,0)", "'x'", "merged:", "(0,0)-(1,1)"}},
        {"in a number's value", sheet(R"(<sheetData><row r="1"><c r="A1"><v>)" + regions + R"(</v></c><c r="B1"><v>2</v></c></row></sheetData>)"),
         V{"(0,1)-(0,1)", "2", "merged:", "(0,0)-(1,1)"}},
        {"in a text's value", sheet(R"(<sheetData><row r="1"><c r="A1" t="str"><v>a)" + regions + R"(b</v></c></row></sheetData>)"),
         V{"(0,0)-(0,0)", "'ab'", "merged:", "(0,0)-(1,1)"}},
        {"in an inline string's value", sheet(R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><v>)" + regions +
                                              R"(</v></c></row></sheetData>)"),
         V{"empty", "merged:", "(0,0)-(1,1)"}},
        {"deep in a formula", sheet(R"(<sheetData><row r="1"><c r="A1"><f><f>)" + regions + R"(</f></f><v>1</v></c></row></sheetData>)"),
         with(one_cell, {"(0,0)-(1,1)"})},
        // A stray end tag ends the cells early; both reads go on from there.
        {"after a stray end tag", sheet(R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></sheetData>)" + regions + "</row></sheetData>"),
         with(one_cell, {"(0,0)-(1,1)"})},
        // Failures: the cells' first, then those between the cells and the regions.
        {"cells fail", sheet(R"(<sheetData><row><c t="zz"><v>1</v></c></row></sheetData>)" + regions),
         V{"range error: Unknown cell 't' attribute: \"zz\""}},
        {"broken after the cells", sheet("<sheetData>" + row + "</sheetData></x></worksheet></worksheet>" + regions),
         V{"regions error: Xml error: ill-formed document: close tag `</worksheet>` does not match any open tag (at byte 108)"}},
        {"cut inside the regions", "<worksheet><sheetData>" + row + R"(</sheetData><mergeCells><mergeCell ref="A1:B2"/>)",
         V{"regions error: Unexpected end of xml, expecting '</>'"}},
        {"a bad region", sheet("<sheetData>" + row + R"(</sheetData><mergeCells><mergeCell ref="A1:B"/></mergeCells>)"),
         V{"regions error: Range is missing the expected row component."}},
    };
    for (const auto& c : cases) {
        auto parts = testing::minimal_xlsx_parts();
        set_part(parts, "xl/worksheets/sheet1.xml", c.part);
        // In "broken after the cells" the stray end tag closes the worksheet element, so the first
        // end tag named worksheet has nothing left to close. It starts at byte 21 + 21 + 11 + 39 +
        // 12 + 4 = 108, the lengths of the declaration, root, sheetData start, row, sheetData end
        // and stray tag.
        EXPECT_EQ(sheet_request(parts), c.answer) << c.name;
    }
    auto chart = package({{"Chart", "chartsheets/sheet1.xml", testing::chartsheet_type}});
    set_part(chart, "xl/chartsheets/sheet1.xml", "<chartsheet>" + regions + "<drawing/></chartsheet>");
    // Takes the warnings that the chart sheet causes; their texts are not compared here.
    WarningLog log;
    // A chart sheet gives no cells, but a mergeCells in its part is still read and returned.
    EXPECT_EQ(sheet_request(chart, "Chart"), (V{"empty", "merged:", "(0,0)-(1,1)"}));
    EXPECT_EQ(sheet_request(one_sheet(""), "Nope"), (V{"range error: Worksheet 'Nope' not found"}));
}

// --- tables ---------------------------------------------------------------------

std::string table_part(const std::string& attrs, const std::vector<std::string>& columns = {"A", "B", "C"}) {
    // The autoFilter area is fixed and does not follow attrs, so a test whose table has another
    // ref also shows that the area is taken from the table element itself.
    std::string out = "<?xml version=\"1.0\"?><table xmlns=\"x\" id=\"1\" " + attrs + "><autoFilter ref=\"A1:C4\"/><tableColumns>";
    // An empty string stands for a column element without a name attribute, not for one with an
    // empty name.
    for (const auto& c : columns) out += c.empty() ? "<tableColumn id=\"1\"/>" : "<tableColumn id=\"1\" name=\"" + c + "\"/>";
    return out + "</tableColumns><tableStyleInfo name=\"TableStyleMedium9\"/></table>";
}

// Targets are written into the XML as given, so a test escapes them itself. The type can be
// replaced to try relationships that are not tables.
std::string table_rels(const std::vector<std::string>& targets, std::string_view type = testing::table_type) {
    std::vector<testing::TestRelationship> rels;
    for (std::size_t i = 0; i < targets.size(); ++i)
        rels.push_back({"rId" + std::to_string(i + 1), std::string(type), targets[i]});
    return testing::relationships_xml(rels);
}

// The loaded tables as "name@sheet area [columns]", or the error.
V tables(const ZipParts& parts) {
    return on_both(parts, [](XlsxReader& reader) {
        auto loaded = load_table_metadata(reader);
        if (!loaded) {
            // Each reader here is new, so after a failed load its tables must still be unset and
            // not an empty or partly filled list.
            EXPECT_FALSE(reader.tables.has_value()) << "a failed load leaves tables as they were";
            return V{"error: " + loaded.error().message()};
        }
        V out;
        for (const TableMetadata& t : reader.tables.value()) {
            std::string cols;
            for (const auto& c : t.columns) cols += (cols.empty() ? "" : ",") + c;
            // The area is that of the data rows, without header and totals rows: ref A1:C4 with
            // one header row is shown as (1,0)-(3,2).
            out.push_back(t.name + "@" + t.sheet_name + " " + area_text(t.dimensions) + " [" + cols + "]");
        }
        return out;
    });
}

ZipParts table_package(const std::string& table_attrs) {
    auto parts = one_sheet("");
    // The relationships part lies in _rels beside the sheet and bears its name with .rels added.
    // The target is relative to the sheet's folder, so it leads from xl/worksheets to xl/tables.
    set_part(parts, "xl/worksheets/_rels/sheet1.xml.rels", table_rels({"../tables/table1.xml"}));
    set_part(parts, "xl/tables/table1.xml", table_part(table_attrs));
    return parts;
}

TEST(Tables, NoRelationshipsNoTables) {
    EXPECT_EQ(tables(one_sheet("")), V{});
    // A drawing relationship is passed over because of its type. Its part is not in the package,
    // and that causes no error.
    auto parts = one_sheet("");
    set_part(parts, "xl/worksheets/_rels/sheet1.xml.rels",
             testing::relationships_xml({{"rId1", std::string(rel_ns) + "/drawing", "../drawings/drawing1.xml"}}));
    EXPECT_EQ(tables(parts), V{});
}

TEST(Tables, TargetsOnSeveralSheets) {
    auto parts = package({{"First", "worksheets/sheet1.xml"}, {"Second", "worksheets/sheet2.xml"}, {"Third", "worksheets/sheet3.xml"}});
    set_part(parts, "xl/worksheets/sheet2.xml", testing::worksheet_xml(""));
    set_part(parts, "xl/worksheets/sheet3.xml", testing::worksheet_xml(""));
    // Three kinds of target: relative to the sheet's folder, absolute from the root of the
    // package, and one whose part does not exist. The last is passed over and does not fail the
    // load.
    set_part(parts, "xl/worksheets/_rels/sheet1.xml.rels",
             table_rels({"../tables/table1.xml", "/xl/tables/table2.xml", "../tables/missing.xml"}));
    // A target without "../" is not looked up in the sheet's folder: the table is found under
    // tables/ at the root of the package, where the part is placed below.
    set_part(parts, "xl/worksheets/_rels/sheet3.xml.rels", table_rels({"tables/table3.xml"}));
    set_part(parts, "xl/tables/table1.xml", table_part(R"(ref="A1:C4" displayName="One")"));
    set_part(parts, "xl/tables/table2.xml", table_part(R"(ref="E1:G2" displayName="Two")"));
    set_part(parts, "tables/table3.xml", table_part(R"(ref="B2:D3" displayName="Three")"));
    // Tables come in sheet order and within a sheet in relationship order. "Second" has no
    // relationships part and adds nothing.
    EXPECT_EQ(tables(parts), (V{"One@First (1,0)-(3,2) [A,B,C]", "Two@First (1,4)-(1,6) [A,B,C]",
                                "Three@Third (2,1)-(2,3) [A,B,C]"}));
}

TEST(Tables, CountAttributes) {
    struct Case {
        std::string attrs;
        std::string result;
    };
    // A1:C4 is rows 0 to 3. The header count, 1 if absent, is added to the first row and the
    // totals count, 0 if absent, is taken from the last: one of each gives rows 1 to 2. Of a
    // repeated attribute the last wins, so 3 and then 0 starts at row 0. The name comes from
    // displayName, and a table without it gets an empty one. Attribute error positions count from
    // the end of the tag name, which puts foo at 46.
    const std::vector<Case> cases = {
        {R"(ref="A1:C4")", "@Sheet1 (1,0)-(3,2) [A,B,C]"},
        {R"(ref="A1:C4" totalsRowCount="1")", "@Sheet1 (1,0)-(2,2) [A,B,C]"},
        {R"(ref="A1:C4" headerRowCount="0" totalsRowCount="1")", "@Sheet1 (0,0)-(2,2) [A,B,C]"},
        {R"(ref="A1:C4" headerRowCount="2")", "@Sheet1 (2,0)-(3,2) [A,B,C]"},
        {R"(ref="A1:C4" headerRowCount="+1")", "@Sheet1 (1,0)-(3,2) [A,B,C]"},
        {R"(ref="A1:C4" headerRowCount="3" headerRowCount="0")", "@Sheet1 (0,0)-(3,2) [A,B,C]"},
        {R"(ref="A1:C4" headerRowCount="-1")", "error: Parse integer error: invalid digit found in string"},
        {R"(ref="A1:C4" totalsRowCount="")", "error: Parse integer error: cannot parse integer from empty string"},
        {R"(ref="A1:C4" totalsRowCount="4294967296")", "error: Parse integer error: number too large to fit in target type"},
        {R"(displayName="T")", "error: Range is missing the expected row component."},
        {R"(ref="A1&amp;" displayName="T")", "error: Expecting alphanumeric character, got 26"},
        {R"(ref="A1:C4" displayName="Sales&amp;Costs")", "Sales&Costs@Sheet1 (1,0)-(3,2) [A,B,C]"},
        {R"(ref="A1:C4" displayName="a&bogus;")", "error: Xml error: at 1..8: unrecognized entity `&bogus;`"},
        {R"(ref="A1:C4" name="Internal")", "@Sheet1 (1,0)-(3,2) [A,B,C]"},
        {R"(ref="A1:C4" displayName="T" foo)",
         "error: Xml attribute error: position 46: attribute key must be directly followed by `=` or space"},
    };
    for (const auto& c : cases) {
        const V got = tables(table_package(c.attrs));
        // Each case gives one line, a table or an error. ASSERT is needed as got[0] is read next.
        ASSERT_EQ(got.size(), 1u) << c.attrs;
        EXPECT_EQ(got[0], c.result) << c.attrs;
    }
}

TEST(Tables, Columns) {
    auto parts = table_package("");
    set_part(parts, "xl/tables/table1.xml",
             table_part(R"(ref="A1:C4" displayName="People")", {"Name", "", "Age", "Town &amp; county"}));
    // The column without a name is left out of the list, not kept as an empty entry, so the list
    // may be shorter than the number of columns. Escapes in names are resolved.
    EXPECT_EQ(tables(parts), (V{"People@Sheet1 (1,0)-(3,2) [Name,Age,Town & county]"}));
}

TEST(Tables, RelationshipTypeMustMatchExactly) {
    auto parts = table_package(R"(ref="A1:C4" displayName="T")");
    // These differ from the real type in the host, in one capital letter and in a trailing blank.
    for (const std::string type : {"http://schemas.example.org/officeDocument/2006/relationships/table",
                                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/Table",
                                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table "}) {
        set_part(parts, "xl/worksheets/_rels/sheet1.xml.rels", table_rels({"../tables/table1.xml"}, type));
        EXPECT_EQ(tables(parts), V{}) << type;
    }
    // An empty Target names no part.
    set_part(parts, "xl/worksheets/_rels/sheet1.xml.rels", table_rels({""}));
    EXPECT_EQ(tables(parts), V{});
    // An escaped Target is unescaped.
    set_part(parts, "xl/worksheets/_rels/sheet1.xml.rels", table_rels({"../tables/t&amp;1.xml"}));
    // The part's name in the package has the plain character, which is what the escaped target
    // must turn into.
    set_part(parts, "xl/tables/t&1.xml", table_part(R"(ref="A1:B2" displayName="Amp")"));
    EXPECT_EQ(tables(parts), (V{"Amp@Sheet1 (1,0)-(1,1) [A,B,C]"}));
}

TEST(Tables, TruncatedParts) {
    auto parts = table_package(R"(ref="A1:C4")");
    // The one relationship here is not a table, but the list must still be read to its end tag, so
    // a part that stops short fails the load.
    set_part(parts, "xl/worksheets/_rels/sheet1.xml.rels", "<Relationships><Relationship Type=\"x\" Target=\"y\"/>");
    EXPECT_EQ(tables(parts), (V{"error: Unexpected end of xml, expecting '</Relationships>'"}));
    parts = table_package("");
    set_part(parts, "xl/tables/table1.xml", R"(<table ref="A1:B2"><tableColumns>)");
    // The end tag in the message has a capital T, unlike the element in the part.
    EXPECT_EQ(tables(parts), (V{"error: Unexpected end of xml, expecting '</Table>'"}));
}

TEST(Tables, PartNamesWithoutFolders) {
    // A sheet part at the root of the package: its relationships are in the
    // root's relationships folder, and "../" stays at the root.
    auto parts = one_sheet("");
    // An absolute target puts the sheet at the root of the package. The part itself is moved there
    // by the rename that follows; the two names have to agree.
    set_part(parts, "xl/_rels/workbook.xml.rels",
             testing::relationships_xml({{"rId1", std::string(testing::worksheet_type), "/sheet1.xml"}}));
    testing::rename_part(parts, "xl/worksheets/sheet1.xml", "sheet1.xml");
    set_part(parts, "_rels/sheet1.xml.rels", table_rels({"../tables/root.xml"}));
    set_part(parts, "tables/root.xml", table_part(R"(ref="A1:B3" displayName="Root")"));
    EXPECT_EQ(tables(parts), (V{"Root@Sheet1 (1,0)-(2,1) [A,B,C]"}));

    // A one-level folder ("worksheets/sheet1.xml", as a workbook at the root
    // of the package gives): "../" goes to the root.
    parts = one_sheet("");
    // The workbook moves to the root, so the package relationships must name it there and its own
    // relationships part must move to the root's _rels. The unchanged target worksheets/sheet1.xml
    // then leads to a folder at the root instead of one under xl.
    set_part(parts, "_rels/.rels", testing::package_rels("workbook.xml"));
    testing::rename_part(parts, "xl/workbook.xml", "workbook.xml");
    testing::rename_part(parts, "xl/_rels/workbook.xml.rels", "_rels/workbook.xml.rels");
    testing::rename_part(parts, "xl/worksheets/sheet1.xml", "worksheets/sheet1.xml");
    set_part(parts, "worksheets/_rels/sheet1.xml.rels", table_rels({"../tables/one.xml"}));
    set_part(parts, "tables/one.xml", table_part(R"(ref="A1:B3" displayName="OneLevel")"));
    EXPECT_EQ(tables(parts), (V{"OneLevel@Sheet1 (1,0)-(2,1) [A,B,C]"}));
}

TEST(Tables, ReloadReplacesTheList) {
    auto parts = table_package(R"(ref="A1:C4" displayName="T")");
    on_both(parts, [](XlsxReader& reader) {
        EXPECT_FALSE(reader.tables.has_value());
        EXPECT_TRUE(load_table_metadata(reader).has_value());
        EXPECT_TRUE(load_table_metadata(reader).has_value());
        // One table after two loads: the second load replaces the list, where appending would give
        // two.
        EXPECT_EQ(reader.tables->size(), 1u);
        return 0;
    });
}

V table_cells(const ZipParts& parts, const std::string& name) {
    return on_both(parts, [&](XlsxReader& reader) {
        // Loading must come before table_by_name, which throws when no tables were loaded. The two
        // failures have different prefixes, so a test can tell a bad table part from a bad
        // request.
        auto loaded = load_table_metadata(reader);
        if (!loaded) return V{"load error: " + loaded.error().message()};
        auto table = table_by_name(reader, name);
        if (!table) return V{"error: " + table.error().message()};
        std::string cols;
        for (const auto& c : table->columns) cols += (cols.empty() ? "" : ",") + c;
        V out{table->name + "@" + table->sheet_name + " [" + cols + "]"};
        for (auto& line : dump(table->data)) out.push_back(line);
        return out;
    });
}

TEST(Tables, TableCells) {
    auto parts = one_sheet(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"
                           R"(<row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>2</v></c></row>)"
                           R"(<row r="3"><c r="A3"><v>3</v></c></row>)"
                           R"(<row r="9"><c r="Z9"><v>99</v></c></row>)");
    set_part(parts, "xl/worksheets/_rels/sheet1.xml.rels", table_rels({"../tables/table1.xml"}));
    set_part(parts, "xl/tables/table1.xml", table_part(R"(ref="A1:C4" displayName="T")", {"a", "b", "c"}));
    // The header row is not part of the data, so the area starts at row 1. Column C and the fourth
    // row have no cells and are filled as Empty, while Z9 lies outside the table and does not
    // show.
    EXPECT_EQ(table_cells(parts, "T"), (V{"T@Sheet1 [a,b,c]", "(1,0)-(3,2)", "1 2 -", "3 - -", "- - -"}));
    // Table names are compared exactly, including their case.
    EXPECT_EQ(table_cells(parts, "t"), (V{"error: Table 't' not found"}));
}

TEST(Tables, AreaOutsideTheSheetCells) {
    // The sheet's cells start at row 10: the table's area is still its size.
    auto parts = one_sheet(R"(<row r="10"><c r="B10"><v>1</v></c></row>)");
    set_part(parts, "xl/worksheets/_rels/sheet1.xml.rels", table_rels({"../tables/table1.xml"}));
    set_part(parts, "xl/tables/table1.xml", table_part(R"(ref="A1:B3" displayName="T")"));
    // The two by two area lies wholly above the sheet's only cell and is filled as Empty, rather
    // than cut down to what the sheet holds. The three column names come from the table part and
    // are not matched against the two columns of the ref.
    EXPECT_EQ(table_cells(parts, "T"), (V{"T@Sheet1 [A,B,C]", "(1,0)-(2,1)", "- -", "- -"}));
}

TEST(Tables, AreasWithoutDataRowsGiveEmptyRanges) {
    // The cells lie in A1 and B2, so an area worked out wrongly near the top of the sheet would
    // show values.
    auto parts = one_sheet(R"(<row><c r="A1"><v>1</v></c><c r="B2"><v>2</v></c></row>)");
    set_part(parts, "xl/worksheets/_rels/sheet1.xml.rels",
             table_rels({"../tables/t1.xml", "../tables/t2.xml", "../tables/t3.xml", "../tables/t4.xml", "../tables/t5.xml"}));
    // Only a header row; more header and totals rows than the ref has; a
    // totals count that wraps the end row around to a "valid" row; a ref
    // written right to left.
    set_part(parts, "xl/tables/t1.xml", table_part(R"(ref="A1:C1" displayName="HeaderOnly")"));
    // One header row and five totals rows are taken from a ref of two rows, so the end would lie
    // before the start.
    set_part(parts, "xl/tables/t2.xml", table_part(R"(ref="A1:C2" displayName="TooMany" totalsRowCount="5")"));
    // The last row is 2, and 2 - 4294967295 in 32-bit arithmetic wraps to 3. Unchecked, rows 0 to
    // 3 would pass for a proper area.
    set_part(parts, "xl/tables/t3.xml", table_part(R"(ref="A1:C3" displayName="Wrapped" headerRowCount="0" totalsRowCount="4294967295")"));
    set_part(parts, "xl/tables/t4.xml", table_part(R"(ref="C1:A3" displayName="Backwards")"));
    // The only row has index 4294967294. Adding 4294967295 header rows wraps to 4294967293, which
    // lies before the end row and would look like an area of two rows.
    set_part(parts, "xl/tables/t5.xml", table_part(R"(ref="A4294967295:B4294967295" displayName="Huge" headerRowCount="4294967295")"));
    for (const std::string name : {"HeaderOnly", "TooMany", "Wrapped", "Backwards", "Huge"}) {
        const V got = table_cells(parts, name);
        // Just the heading and one more line: a table without data rows is an empty range with its
        // name and columns, not an error.
        ASSERT_EQ(got.size(), 2u) << name;
        EXPECT_EQ(got[1], "empty") << name;
    }
}

TEST(Tables, SheetErrorsPassThrough) {
    auto parts = table_package(R"(ref="A1:C4" displayName="T")");
    // The table part is valid, so the load succeeds. The failure comes when the sheet's cells are
    // read, and table_by_name hands on the sheet's own error.
    set_part(parts, "xl/worksheets/sheet1.xml", testing::worksheet_xml(R"(<row><c t="s"><v>77</v></c></row>)"));
    EXPECT_EQ(table_cells(parts, "T"), (V{"error: Cell string index not found in shared strings table"}));
}

TEST(Tables, MustBeLoadedFirst) {
    // No load_table_metadata call follows, which is the condition under test.
    auto reader = open_xlsx_via(SourceKind::Memory, one_sheet(""));
    ASSERT_TRUE(reader.has_value());
    try {
        (void)table_by_name(reader.value(), "T");
        // Reached only when the call above returns. Asking before loading is a mistake in the
        // calling code, so it is a thrown InternalFault and not an error in the result.
        ADD_FAILURE() << "no fault";
    } catch (const InternalFault& f) {
        EXPECT_STREQ(f.what(), "Tables must be loaded before they are referenced");
    }
}

// --- document properties ----------------------------------------------------------
// (The part readers' rules are tested in opc_doc_properties_test.cpp; here
// the reader's cache.)

std::string core_xml(const std::string& inner) {
    // The inner text is put in unchanged, so a test can place an unknown entity in it.
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
           R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/">)" +
           inner + "</cp:coreProperties>";
}

TEST(DocumentProperties, ReadOnceThenCached) {
    auto parts = one_sheet("");
    set_part(parts, "docProps/core.xml", core_xml("<dc:title>T</dc:title>"));
    auto reader = open_xlsx_via(SourceKind::Memory, parts);
    ASSERT_TRUE(reader.has_value());
    ASSERT_TRUE(read_document_properties(reader.value()).has_value());
    // ASSERT, because the pointer is followed in the next step.
    ASSERT_NE(reader->properties, nullptr);
    // The second request is answered from the cache, not from the part.
    reader->properties->title = "cached";
    // The part still says T, so "cached" can come only from the object that the first request left
    // in the reader.
    EXPECT_EQ(read_document_properties(reader.value())->title, "cached");
}

TEST(DocumentProperties, AFailureCachesNothing) {
    auto parts = one_sheet("");
    // XML itself defines no nbsp entity, so reading the title fails. The package relationships
    // name only the workbook, yet this part is found.
    set_part(parts, "docProps/core.xml", core_xml("<dc:title>a&nbsp;b</dc:title>"));
    auto reader = open_xlsx_via(SourceKind::Memory, parts);
    ASSERT_TRUE(reader.has_value());
    const auto p = read_document_properties(reader.value());
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error().message(), "Xml error: at 0..0: unrecognized entity `&nbsp;`");
    EXPECT_TRUE(p.error().holds<E::Xml>());
    // The failed request leaves the cache unset, so no half-read properties are kept in the
    // reader.
    EXPECT_EQ(reader->properties, nullptr);
}

}  // namespace
}  // namespace lorvane::xlsx
