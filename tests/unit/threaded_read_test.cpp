// The threaded road of a read against the one-thread road: every workbook
// (the shared corpus when present, and fixtures built here that put odd
// things where the pieces are cut) is read on both, and everything a caller
// can see must be the same: the sheets' cells and corners, their merged
// regions, every error text, and the records logged on the way.  The
// threaded road is forced onto every part, cut into pieces of a few dozen
// bytes, so that small files are cut at nearly every row.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dispatch.hpp"
#include "platform/log.hpp"
#include "platform/parallel.hpp"
#include "ods_test_support.hpp"
#include "xlsb_package_writer.hpp"
#include "xlsx_package_writer.hpp"

namespace lorvane {
namespace {

using testing::ZipPart;
using testing::ZipParts;

// Turns one cell into text in which two cells agree only if their kind and value agree. The
// leading letter keeps kinds apart: the integer 1 gives "i1", while the float 1 gives "f1". A new
// tag needs a letter of its own here, or a difference in kind between the two roads would go
// unseen.
std::string cell_text(const CellData& c) {
    char buf[64];
    switch (c.tag()) {
        case CellDataTag::Int: return "i" + std::to_string(c.as_int());
        // Seventeen significant digits are enough to tell any two finite doubles apart, so a float
        // that differs in its last bit gives another text. The longest such number takes 24
        // characters, which fits well within buf.
        case CellDataTag::Float: std::snprintf(buf, sizeof buf, "f%.17g", c.as_float()); return buf;
        // The table slot too: the module converts each table text once by it.
        case CellDataTag::Text: return "t" + std::to_string(c.table_slot()) + ":" + std::string(c.as_text().view());
        case CellDataTag::Bool: return c.as_bool() ? "b1" : "b0";
        case CellDataTag::SerialDateTime: {
            const ExcelSerialDate d = c.as_serial_date();
            // The kind and the 1904 flag are written beside the number because the same serial
            // stands for another moment when either differs. With the longest double and a full
            // int this still stays under the 64 bytes of buf.
            std::snprintf(buf, sizeof buf, "s%.17g/%d/%d", d.value, static_cast<int>(d.kind), d.is_1904 ? 1 : 0);
            return buf;
        }
        case CellDataTag::DateTimeText: return "d" + std::string(c.as_text().view());
        case CellDataTag::DurationText: return "u" + std::string(c.as_text().view());
        case CellDataTag::Error: return "e" + std::to_string(static_cast<int>(c.as_error()));
        case CellDataTag::Empty: return "-";
    }
    // Reached only when the tag is none of the values above. The switch has no default, so a
    // compiler that warns about unhandled enumerators can still point at a missing case.
    return "?";
}

// All four numbers go in, row before column, so two regions give the same text only when both
// corners agree. A region from 0,0 to 1,1 gives "0,0:1,1".
std::string area_text(const CellArea& a) {
    return std::to_string(a.start.row) + "," + std::to_string(a.start.column) + ":" + std::to_string(a.end.row) +
           "," + std::to_string(a.end.column);
}

// Everything a caller sees of one workbook, as text: the open's error or
// each sheet's cells, regions or error, then the records logged.
std::string read_all(const std::function<Result<WorkbookReader, WorkbookError>()>& open) {
    std::ostringstream out;
    std::vector<std::string> records;
    // The sink holds a reference to records, a local of this function, so it must be taken out
    // again before the function returns. It is set before the open, so records logged while
    // opening count as part of the result too. Their order is kept and compared.
    platform::set_log_sink([&records](const platform::LogRecord& r) {
        records.push_back(std::string(r.target) + ": " + std::string(r.message));
    });
    // The workbook is opened afresh on each call, under whatever policy the caller has set.
    // Nothing read on one road is carried over to the other.
    auto book = open();
    if (!book) {
        out << "open: " << book.error().message() << "\n";
    } else {
        // Sheets are asked for by name in the order of the metadata, so a difference in the sheet
        // list itself also shows up, as a changed "sheet" line.
        for (const SheetInfo& info : book->metadata().sheets) {
            out << "sheet " << info.name << "\n";
            auto sheet = book->reader().sheet(info.name);
            if (!sheet) {
                out << "  error: " << sheet.error().message() << "\n";
                // After an error only this sheet is given up, and its plain range is not asked
                // for. The loop goes on, so an error in one sheet does not hide what the later
                // ones give.
                continue;
            }
            const auto& range = sheet->range;
            // The corners and the cell count come before the cells, because the cells are written
            // as one flat run without row breaks. With the corners known, a cell's position in the
            // run gives its place in the sheet.
            out << "  " << range.start().row << "," << range.start().column << " " << range.end().row << ","
                << range.end().column << " " << range.cells().size() << "\n  ";
            for (const CellData& c : range.cells()) out << cell_text(c) << "|";
            out << "\n";
            if (sheet->merged)
                for (const CellArea& a : *sheet->merged) out << "  merged " << area_text(a) << "\n";
            // The plain range request takes its own road.
            auto plain = book->reader().sheet_range(info.name);
            // Only the number of cells, or the error text, is kept from this second read. It is
            // also a read of its own for the threaded_reads counter, which the tests below count
            // on.
            out << "  plain " << (plain ? std::to_string(plain->cells().size()) : plain.error().message()) << "\n";
        }
    }
    // Clears the sink while records is still alive. Left in place, the next log call anywhere in
    // the process would write through a dangling reference.
    platform::set_log_sink({});
    for (const std::string& r : records) out << "log " << r << "\n";
    return out.str();
}

// The one-thread road, and the threaded road on every part, in pieces of
// `piece` bytes.
void one_thread() { platform::set_parallel_policy({1, 0, 1 << 20, 0}); }
// Sets the policy for the whole process, not for one reader, so it must be called before the open
// or the sheet request it is meant for. The third value is the piece size in bytes and the fourth
// the number of threads.
void threaded(std::size_t piece, unsigned threads = 4) {
    platform::set_parallel_policy({0, 0, piece, threads});
}

// Puts the default policy back when the scope ends, also when an ASSERT leaves the test early.
// Without it, the forced piece size or the single thread would leak into the tests that run
// afterwards in the same process.
struct PolicyReset {
    ~PolicyReset() { platform::set_parallel_policy({}); }
};

// The first line where two readings part, for the failure message.
std::string first_difference(const std::string& a, const std::string& b) {
    // Both texts are walked line by line in step. The line number returned counts from 1 and is
    // exact, even when the two parts that differ lie past the 300 characters shown and the printed
    // lines look alike.
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ga = static_cast<bool>(std::getline(sa, la));
        const bool gb = static_cast<bool>(std::getline(sb, lb));
        // Both texts ran out on the same line without a difference before it. This is the usual
        // answer, since the caller builds the message from it only when the comparison has failed.
        if (!ga && !gb) return "none";
        // Asks whether either side has ended before comparing the lines, so a text that is a mere
        // beginning of the other counts as different. The side that has ended is shown as an empty
        // line.
        if (!ga || !gb || la != lb)
            return "line " + std::to_string(line) + ":\n  one thread: " + la.substr(0, 300) +
                   "\n  threaded:   " + lb.substr(0, 300);
    }
}

// Reads a workbook once on the one-thread road and then once for each of three piece sizes, and
// wants the very same text each time. The callback is called four times in all, so whatever it
// captures must outlive this call and must not change between the calls.
void expect_same_on_both_roads(const std::function<Result<WorkbookReader, WorkbookError>()>& open,
                               const std::string& what) {
    PolicyReset reset;
    one_thread();
    const std::string expected = read_all(open);
    // At 64 bytes a piece is shorter than one row as rows() writes it, at 300 it holds about two,
    // and at 4096 a small part may fit in one or two pieces. The three sizes put the cuts at
    // different places in the same data.
    for (const std::size_t piece : {64, 300, 4096}) {
        threaded(piece);
        const std::string got = read_all(open);
        // The comparison is made first and only its outcome is given to EXPECT_EQ. Passing the two
        // texts would make a failure print both in full, and the first differing line says more.
        EXPECT_EQ(got == expected, true) << what << ", pieces of " << piece << " bytes, first difference at "
                                         << first_difference(expected, got);
    }
}

// --- fixtures ---------------------------------------------------------------------

const std::string small_table =
    "<sst><si><t>alpha</t></si><si><t>beta</t></si><si><r><t>ga</t></r><r><t>mma</t></r></si></sst>";

// Takes the smallest workbook and swaps in the given sheet and strings table. The sheet text is
// put in as it is, with no check, so damaged XML or another encoding can be passed. The default
// table has three entries, 0 to 2, and the third is joined from two runs.
std::vector<std::uint8_t> workbook_with_sheet(const std::string& sheet_xml, bool deflated = false,
                                              const std::string& table = small_table) {
    ZipParts parts = testing::minimal_xlsx_parts();
    testing::set_part(parts, "xl/sharedStrings.xml", table);
    for (ZipPart& p : parts)
        if (p.name == "xl/worksheets/sheet1.xml") {
            p.data = sheet_xml;
            p.deflated = deflated;
        }
    return testing::zip_bytes(parts);
}

// The format is found from the bytes, so the same helper opens the xlsx, xlsb and ods fixtures.
// Every caller here keeps the vector alive for as long as it uses the reader it gets back.
Result<WorkbookReader, WorkbookError> open_bytes(const std::vector<std::uint8_t>& bytes) {
    return open_auto_from_bytes(platform::MemorySource(bytes));
}

// Rows of ordinary cells with their references: numbers, shared strings,
// inline strings, booleans.
std::string rows(std::uint32_t first, std::uint32_t count, std::string_view between = "\n") {
    std::string out;
    // The count runs from zero while the row numbers written are one higher, so rows(20, 20)
    // writes rows 21 to 40. For r = 1 the row is number 2: A2 holds 1.500000, B2 points at string
    // 1, C2 holds "in 2" and D2 is true. The index r % 3 always stays within the three entries of
    // small_table.
    for (std::uint32_t r = first; r < first + count; ++r) {
        const std::string n = std::to_string(r + 1);
        out += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + std::to_string(r * 1.5) + "</v></c><c r=\"B" + n +
               "\" t=\"s\"><v>" + std::to_string(r % 3) + "</v></c><c r=\"C" + n +
               "\" t=\"inlineStr\"><is><t>in " + n + "</t></is></c><c r=\"D" + n + "\" t=\"b\"><v>" +
               std::to_string(r % 2) + "</v></c></row>";
        // The separator follows every row, the last one too. Text appended after rows() therefore
        // starts on a new line with the default separator.
        out += between;
    }
    return out;
}

// Wraps row data in a complete worksheet. What goes before and after sheetData is passed apart
// from the rows, so a dimension or merged regions can be put on either side of the cells, or
// inside them by way of data.
std::string sheet(std::string_view before, std::string_view data, std::string_view after = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"http://schemas.openxmlformats.org/"
           "spreadsheetml/2006/main\">" +
           std::string(before) + "<sheetData>" + std::string(data) + "</sheetData>" + std::string(after) +
           "</worksheet>";
}

// One named part for a test. It serves the sheets and the strings tables alike, and the name goes
// into the failure message. The xml member holds raw bytes and need not be valid XML or even
// UTF-8.
struct SheetCase {
    const char* name;
    std::string xml;
    bool deflated = false;
};

// Builds sheets in which a piece cannot be understood from its own bytes alone, or in which the
// place of a cut is misleading. No expected values are given: the one-thread reading is the
// yardstick, also for the cases that end in an error.
std::vector<SheetCase> sheet_cases() {
    const std::string r40 = rows(0, 40);
    // Several cases put "</row>" followed by "<row" in a comment, a CDATA section, an attribute
    // value or an unfinished tag. A search of the bytes alone would take that for a row boundary,
    // though no row ends there. The cases with an error late in the sheet check that pieces read
    // at the same time still report the error met first in document order.
    std::vector<SheetCase> cases = {
        {"plain rows", sheet("<dimension ref=\"A1:D40\"/>", r40)},
        {"no dimension, regions after the cells",
         sheet("", r40, "<mergeCells count=\"2\"><mergeCell ref=\"A1:B2\"/><mergeCell ref=\"C3:D9\"/></mergeCells>")},
        {"regions before the cells", sheet("<mergeCells><mergeCell ref=\"A1:B2\"/></mergeCells>", r40)},
        {"regions inside the cells",
         sheet("", rows(0, 20) + "<mergeCells><mergeCell ref=\"E1:F2\"/></mergeCells>" + rows(20, 20))},
        {"a dimension that warns", sheet("<dimension ref=\"A1:A2000000\"/>", r40,
                                         "<mergeCells><mergeCell ref=\"A1:XFD1\"/></mergeCells>")},
        {"rows without r", [] {
             std::string d;
             // No row carries a number, so each row's place depends on how many came before it,
             // which a later piece cannot see in its own bytes. The second cell holds "x" without
             // a type, and whatever the reader makes of that must be the same on both roads.
             for (int r = 0; r < 40; ++r) d += "<row><c><v>" + std::to_string(r) + "</v></c><c><v>x</v></c></row>\n";
             return sheet("", d);
         }()},
        {"some rows without r", [&] {
             std::string d = rows(0, 10);
             // These ten rows take their place from the numbered rows 1 to 10 before them, and the
             // numbered rows 31 to 40 follow. A cut between the unnumbered ones parts them from
             // the number they count on from.
             for (int r = 0; r < 10; ++r) d += "<row><c><v>" + std::to_string(r) + "</v></c></row>\n";
             return sheet("", d + rows(30, 10));
         }()},
        {"cells without r after the row's first", [] {
             std::string d;
             // The rows are numbered 2, 4 and so on up to 80, which leaves gaps, and they follow
             // one another with no newline between. Only the first cell names its column, B, so
             // the two after it have to be placed by counting on from it.
             for (int r = 1; r <= 40; ++r)
                 d += "<row r=\"" + std::to_string(r * 2) + "\"><c r=\"B" + std::to_string(r * 2) +
                      "\"><v>1</v></c><c><v>2</v></c><c><v>3</v></c></row>";
             return sheet("", d);
         }()},
        {"cells outside rows", sheet("", rows(0, 20) + "<c><v>7</v></c><c r=\"Z3\"><v>8</v></c>" + rows(20, 20))},
        {"a comment that looks like a row boundary",
         sheet("", rows(0, 20) + "<!-- </row>\n<row r=\"900\"><c r=\"A900\"><v>1</v></c></row>\n<row r=\"901\"> -->" +
                       rows(20, 20))},
        {"a CDATA section that looks like a row boundary",
         sheet("", rows(0, 20) + "<row r=\"21\"><c r=\"A21\" t=\"str\"><v><![CDATA[x</row>\n<row r=\"5\">y]]></v></c>"
                                 "</row>\n" + rows(21, 20))},
        {"an attribute that looks like a row boundary",
         sheet("", rows(0, 20) + "<row r=\"21\" x=\"</row> <row r='5'>\"><c r=\"A21\"><v>1</v></c></row>\n" +
                       rows(21, 20))},
        {"a start tag cut at a row boundary",
         sheet("", rows(0, 20) + "<row r=\"21\"><c r=\"A21\"><v>1</v></c><x </row>\n<row r=\"3\"><c><v>4</v></c>"
                                 "</row></x></row>\n" + rows(21, 20))},
        {"nested rows", sheet("", rows(0, 10) + "<row r=\"11\"><row r=\"12\"><c><v>1</v></c></row>\n<row r=\"13\">"
                                                "<c><v>2</v></c></row></row>\n" + rows(13, 20))},
        {"prefixed names", [] {
             // Every element carries a prefix, so the bytes "<row" and "</row>" occur nowhere in
             // the part. The worksheet is written out by hand because sheet() writes its own
             // elements without a prefix.
             std::string d;
             for (int r = 1; r <= 40; ++r)
                 d += "<x:row r=\"" + std::to_string(r) + "\"><x:c r=\"A" + std::to_string(r) + "\"><x:v>" +
                      std::to_string(r) + "</x:v></x:c></x:row>\n";
             return "<x:worksheet xmlns:x=\"urn:x\"><x:sheetData>" + d + "</x:sheetData></x:worksheet>";
         }()},
        {"row end tags with blanks", [] {
             std::string d;
             // XML allows blanks before the closing bracket of a tag. The end tag is written
             // "</row >", so a search for exactly "</row>" finds nothing here, although every row
             // is well formed.
             for (int r = 1; r <= 40; ++r)
                 d += "<row r=\"" + std::to_string(r) + "\" ><c r=\"A" + std::to_string(r) + "\"><v>" +
                      std::to_string(r) + "</v></c></row >\r\n\t";
             return sheet("", d);
         }()},
        {"rows out of order and repeated", sheet("", rows(20, 20) + rows(0, 25) + rows(10, 5))},
        {"an error early and another late",
         sheet("", rows(0, 5) + "<row r=\"6\"><c r=\"A6\" t=\"zz\"><v>1</v></c></row>\n" + rows(6, 30) +
                       "<row r=\"37\"><c r=\"A37\" t=\"n\"><v>abc</v></c></row>")},
        {"an error late only", sheet("", rows(0, 35) + "<row r=\"36\"><c r=\"A36\" t=\"s\"><v>9</v></c></row>")},
        {"a bad row number late", sheet("", rows(0, 35) + "<row r=\"0\"><c><v>1</v></c></row>" + rows(36, 4))},
        {"malformed XML late", sheet("", rows(0, 35) + "<row r=\"36\"><c><v>1</v></c></row></row></row></row>")},
        {"invalid UTF-8 late", sheet("", rows(0, 35) + "<row r=\"36\"><c t=\"str\"><v>\xff</v></c></row>")},
        {"an entity late", sheet("", rows(0, 35) + "<row r=\"36\"><c t=\"str\"><v>a&amp;b&zz;</v></c></row>")},
        {"the part ends inside sheetData", [&] {
             std::string s = sheet("", r40);
             // Keeps all forty rows whole and drops only the end tags of sheetData and worksheet.
             // The data runs out at a point where a row boundary looks quite normal.
             return s.substr(0, s.find("</sheetData>"));
         }()},
        {"the part ends inside a row", [&] {
             std::string s = sheet("", r40);
             // The last row ends in `><v>1</v></c></row>` and a newline, which is exactly 20
             // bytes. Taking them off leaves the text ending in `<c r="D40" t="b"`, inside a start
             // tag that is never closed.
             return s.substr(0, s.find("</sheetData>") - 20);
         }()},
        {"sheetData ends early, rows follow",
         "<worksheet><sheetData>" + rows(0, 20) + "</sheetData>" + rows(20, 20) +
             "<mergeCells><mergeCell ref=\"A1:A2\"/></mergeCells></worksheet>"},
        {"an empty sheetData element", "<worksheet><sheetData/>" + rows(0, 20) + "</worksheet>"},
        {"a chart sheet", "<chartsheet><sheetPr/>" + std::string(2000, ' ') + "</chartsheet>"},
        {"UTF-16 text", [&] {
             const std::string s = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><worksheet><sheetData>" + rows(0, 30) +
                                   "</sheetData></worksheet>";
             // The byte-order mark for little-endian UTF-16, which the loop below follows by
             // writing the low byte of each character first.
             std::string u = "\xff\xfe";
             // Each character becomes two bytes, itself and a zero, which is right only because
             // the text is plain ASCII. The braces matter: they make a string of two characters,
             // whereas parentheses would take c as a count and make a run of zero bytes.
             for (char c : s) u += std::string{c, '\0'};
             return u;
         }()},
        {"a byte-order mark", "\xef\xbb\xbf" + sheet("", r40)},
        {"a deeper sheetData", "<worksheet><extra><sheetData>" + r40 + "</sheetData></extra></worksheet>"},
        {"a deflated part", sheet("<dimension ref=\"A1:D40\"/>", r40), true},
    };
    return cases;
}

TEST(ThreadedRead, FixturesReadTheSameOnBothRoads) {
    for (const SheetCase& c : sheet_cases()) {
        // The workbook is built once per case and read from the same bytes on both roads, so a
        // difference can come only from the reading.
        const auto bytes = workbook_with_sheet(c.xml, c.deflated);
        expect_same_on_both_roads([&] { return open_bytes(bytes); }, c.name);
    }
}

// Shared-strings tables; a sheet shows the first few and the last.
std::vector<SheetCase> table_cases() {
    std::string items;
    // Sixty items, "text 0" to "text 59". A case that puts other items after them gives those the
    // numbers from 60 on.
    for (int i = 0; i < 60; ++i) items += "<si><t>text " + std::to_string(i) + "</t></si>\n";
    // The declared count stays at 60 unless a case passes its own attributes. Cases that hold the
    // items twice thus have more entries than they declare, and the reader has to give the same
    // result all the same.
    const auto table = [](std::string_view inner, std::string_view attrs = " uniqueCount=\"60\"") {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst xmlns=\"urn:x\"" + std::string(attrs) + ">" +
               std::string(inner) + "</sst>";
    };
    // The cases mirror those for sheets, with "</si>" and "<si>" as the misleading boundary. Two
    // of them cut the text by a fixed length. Taking 20 bytes off the end leaves the last item's
    // text at "tex", while taking 6 off removes exactly "</sst>" and leaves every item whole. In
    // the rich-run case the added items are numbers 60 to 63, so the second set of sixty starts at
    // 64.
    return {
        {"plain items", table(items)},
        {"rich runs, phonetic runs, kept blanks and escapes",
         table(items + "<si><r><t>a</t></r><r><rPr/><t xml:space=\"preserve\"> b </t></r><rPh><t>x</t></rPh></si>\n"
                       "<si><t>  c_x000D_ </t></si><si/><si><t>a&amp;b&#65;</t></si>\n" + items)},
        {"prefixed items", "<x:sst xmlns:x=\"urn:x\">" + [] {
             std::string d;
             for (int i = 0; i < 60; ++i) d += "<x:si><x:t>p" + std::to_string(i) + "</x:t></x:si>\n";
             return d;
         }() + "</x:sst>"},
        {"a comment that looks like an item boundary", table(items + "<!-- </si>\n<si><t>no</t></si> -->" + items)},
        {"CDATA that looks like an item boundary",
         table(items + "<si><t><![CDATA[a</si>\n<si>b]]></t></si>\n" + items)},
        {"an attribute that looks like an item boundary",
         table(items + "<si><t x=\"</si> <si>\">q</t></si>\n" + items)},
        {"items nested in another element", table(items + "<x><si><t>deep</t></si>\n</x>" + items)},
        {"the table closes early", table(items + "</sst>\n" + items)},
        {"a huge uniqueCount", table(items, " uniqueCount=\"99999999999999\"")},
        {"an unknown entity late", table(items + items + "<si><t>&bad;</t></si>")},
        {"invalid UTF-8 late", table(items + items + "<si><t>\xc3</t></si>")},
        {"malformed XML late", table(items + items + "</x></y>")},
        {"the part ends inside an item", table(items).substr(0, table(items).size() - 20)},
        {"the part ends between items", table(items).substr(0, table(items).size() - 6)},
        {"no table element", "<other>" + items + "</other>"},
        {"an empty table element", "<sst/>" + items},
        {"a deflated part", table(items + items), true},
    };
}

TEST(ThreadedRead, SharedStringsReadTheSameOnBothRoads) {
    // The sheet shows the table through five indexes: 0, 1, 60, 119 and 125. With the items
    // written twice and one more between them, 60 is that extra item, 119 is "text 58" and 125
    // lies past the end. In a table of just sixty items, 60 is already the first index out of
    // range.
    const std::string sheet_xml = sheet("", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v>"
                                            "</c><c r=\"C1\" t=\"s\"><v>60</v></c><c r=\"D1\" t=\"s\"><v>119</v></c>"
                                            "<c r=\"E1\" t=\"s\"><v>125</v></c></row>");
    for (const SheetCase& c : table_cases()) {
        ZipParts parts = testing::minimal_xlsx_parts();
        testing::set_part(parts, "xl/worksheets/sheet1.xml", sheet_xml);
        // The table is added as a new part, together with the case's own deflated flag, after the
        // sheet has been put in place.
        parts.emplace_back("xl/sharedStrings.xml", c.xml, c.deflated);
        const auto bytes = testing::zip_bytes(parts);
        expect_same_on_both_roads([&] { return open_bytes(bytes); }, c.name);
    }
}

// Binary sheets: the pieces are cut before what look like row headers.
std::string xlsb_rows(std::uint32_t first, std::uint32_t count) {
    namespace xb = testing::xlsb;
    std::string out;
    // Each row gets seven cells, in columns 0 to 6, one for each kind of record. In an RK number
    // bit 1 marks an integer held in the bits above it, so (r << 2) | 2 stores r itself: row 5
    // gives 22. The string index r % 2 fits the two-entry table that the test supplies.
    for (std::uint32_t r = first; r < first + count; ++r)
        out += xb::row_hdr(r) + xb::cell_rk(0, (r << 2) | 2) + xb::cell_real(1, r * 0.25) + xb::cell_isst(2, r % 2) +
               xb::cell_st(3, "s" + std::to_string(r)) + xb::cell_bool(4, r % 2) + xb::fmla_num(5, r, 1) +
               xb::cell_error(6, 0x07);
    return out;
}

TEST(ThreadedRead, BinarySheetsReadTheSameOnBothRoads) {
    namespace xb = testing::xlsb;
    // Rows 0 to 59, which together with columns 0 to 6 is just what ws_dim(0, 59, 0, 6) declares
    // in the cases below.
    const std::string r60 = xlsb_rows(0, 60);
    // A row header's bytes inside a string, where a cut may be guessed.
    const std::string lookalike = xb::cell_st(3, std::string("\0\x11", 2) + std::string(40, 'x'));
    // An empty dim is passed on as it is to sheet_bin. The cases without a useful dimension
    // therefore cannot lean on one to know the sheet's extent before the cells are read.
    const struct {
        const char* name;
        std::string cells;
        std::string dim;
        bool deflated;
    } cases[] = {
        {"plain rows", r60, xb::ws_dim(0, 59, 0, 6), false},
        {"no dimension to speak of", r60, {}, false},
        {"rows out of order", xlsb_rows(30, 30) + xlsb_rows(0, 40), {}, false},
        {"short cells after row headers", [] {
             std::string d;
             for (std::uint32_t r = 0; r < 60; ++r)
                 d += xb::row_hdr(r) + xb::record(13, xb::short_head(0) + xb::u32((r << 2) | 2)) +
                      xb::record(15, xb::short_head(0) + xb::u8(1));
             return d;
         }(), {}, false},
        {"strings that hold row header bytes", [&] {
             std::string d;
             // The lookalike string is put in twice per row, both times in column 3. The
             // misleading bytes are thus spread through the whole part, and a guessed cut has many
             // chances to land on them.
             for (std::uint32_t r = 0; r < 60; ++r) d += xb::row_hdr(r) + lookalike + lookalike;
             return d;
         }(), {}, false},
        {"an unknown error code late", r60 + xb::row_hdr(61) + xb::cell_error(0, 0x55), {}, false},
        {"a short record late", r60 + xb::row_hdr(61) + xb::record(5, std::string(10, '\0')), {}, false},
        {"a row past the last ends the sheet", r60 + xb::row_hdr(0x100001) + xlsb_rows(70, 10), {}, false},
        {"other records between rows", xlsb_rows(0, 30) + xb::record(1024, "abc") + xlsb_rows(30, 30), {}, false},
        {"a deflated part", r60, xb::ws_dim(0, 59, 0, 6), true},
    };
    for (const auto& c : cases) {
        ZipParts parts = xb::xlsb_with_cells("", {"one", "two"}, {0, 14});
        for (ZipPart& p : parts)
            if (p.name == "xl/worksheets/sheet1.bin") {
                // Replaces the whole sheet part, so the cells given to xlsb_with_cells are left
                // empty. Only the strings "one" and "two" from that call matter to the rows.
                p.data = xb::sheet_bin(c.cells, c.dim);
                p.deflated = c.deflated;
            }
        const auto bytes = testing::zip_bytes(parts);
        // The counter runs on for the whole process, so only its growth over this case means
        // anything.
        const std::uint64_t before = platform::threaded_reads();
        expect_same_on_both_roads([&] { return open_bytes(bytes); }, c.name);
        if (std::string_view(c.name) == "plain rows") {
            // Three piece sizes are tried, and for each the sheet is read twice, once with its
            // regions and once as a plain range. That makes at least 3 * 2 = 6 threaded reads.
            // Without this check the test would also pass if every read fell back to one thread.
            EXPECT_GE(platform::threaded_reads(), before + 6);
        }
        // The part cut short: it ends inside its cell table.
        for (ZipPart& p : parts)
            if (p.name == "xl/worksheets/sheet1.bin") p.data.resize(p.data.size() - 12);
        // The sheet is shortened before the archive is built, so the zip around it is complete and
        // only the records inside the part break off. The earlier archive in bytes has been read
        // by now and is not touched.
        const auto cut = testing::zip_bytes(parts);
        expect_same_on_both_roads([&] { return open_bytes(cut); }, std::string(c.name) + ", cut short");
    }
}

TEST(ThreadedRead, DamagedDataReadsTheSameOnBothRoads) {
    // A CRC that does not match, data shorter or longer than declared:
    // found only at the end of the part's data.
    const std::string xml = sheet("", rows(0, 40), "<mergeCells><mergeCell ref=\"A1:B2\"/></mergeCells>");
    std::vector<std::uint8_t> bytes = workbook_with_sheet(xml, true);
    // The needle is searched for in the finished archive, although the part is marked as deflated.
    // It can be found only if the row's bytes stand there uncompressed, and the ASSERT below stops
    // the test if they do not.
    const std::string needle = "<row r=\"40\"";
    const auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    ASSERT_NE(at, bytes.end());
    // Byte 5 of the needle is the attribute name r, after "<row ". Turning it into R leaves the
    // XML well formed and the length as it was, so the parser alone has no reason to stop. Row 40
    // merely loses its number.
    at[5] = 'R';  // the data no longer matches its CRC
    expect_same_on_both_roads([&] { return open_bytes(bytes); }, "a CRC mismatch");

    ZipParts parts = testing::minimal_xlsx_parts();
    for (ZipPart& p : parts)
        if (p.name == "xl/worksheets/sheet1.xml") p = ZipPart(p.name, xml, true, static_cast<std::uint32_t>(xml.size() - 30));
    // The declared size is 30 bytes less than the data really has. The cells are all read from the
    // front of the part, and the mismatch shows only towards its end.
    const auto short_declared = testing::zip_bytes(parts);
    expect_same_on_both_roads([&] { return open_bytes(short_declared); }, "data longer than declared");
    for (ZipPart& p : parts)
        if (p.name == "xl/worksheets/sheet1.xml") p = ZipPart(p.name, xml, true, static_cast<std::uint32_t>(xml.size() + 30));
    // The same part is replaced once more, now declared 30 bytes longer than it is, so the data
    // runs out before the promised size is reached.
    const auto long_declared = testing::zip_bytes(parts);
    expect_same_on_both_roads([&] { return open_bytes(long_declared); }, "data shorter than declared");
}

TEST(ThreadedRead, SpreadsheetContentReadsTheSameOnBothRoads) {
    // This local string hides the function rows() within the test, so the xlsx row builder cannot
    // be called here.
    std::string rows;
    for (int r = 0; r < 200; ++r)
        rows += testing::ods_row(testing::float_cell(std::to_string(r)) + testing::text_cell("t" + std::to_string(r)) +
                                 testing::empty_cells(3) + testing::float_cell("1.5"));
    // Two tables with the same 200 rows. Where the first ends and the second begins lies somewhere
    // in the middle of the data, so the pieces have to tell which table a row belongs to.
    const std::string content = testing::ods_content(testing::ods_table("Data", rows) + testing::ods_table("More", rows));
    const struct {
        const char* name;
        std::string content;
        bool deflated;
    } cases[] = {
        {"two tables", content, false},
        {"a deflated part", content, true},
        {"a bad value late", testing::ods_content(testing::ods_table(
                                 "Data", rows + testing::ods_row(testing::float_cell("x")))), true},
        {"the part cut short", content.substr(0, content.size() - 300), true},
    };
    for (const auto& c : cases) {
        ZipParts parts = testing::ods_parts(c.content);
        for (ZipPart& p : parts)
            if (p.name == "content.xml") p.deflated = c.deflated;
        const auto bytes = testing::zip_bytes(parts);
        const std::uint64_t before = platform::threaded_reads();
        expect_same_on_both_roads([&] { return open_bytes(bytes); }, c.name);
        // The rows were read in pieces (of 300 and 4096 bytes at least),
        // unless the part fails.
        if (c.content == content) {
            // Three piece sizes are tried and at least two have to be answered by the threaded
            // road. The smallest, 64 bytes, may be left to one thread without failing the test.
            EXPECT_GE(platform::threaded_reads(), before + 2) << c.name;
        } else {
            // A part with a bad value or a missing end must not be counted at all. The threaded
            // road leaves it to the one-thread road, which gives the error, so the counter stays
            // where it was.
            EXPECT_EQ(platform::threaded_reads(), before) << c.name;
        }
        // And with data that no longer matches its CRC.
        for (ZipPart& p : parts)
            if (p.name == "content.xml") p.deflated = true;
        auto damaged = testing::zip_bytes(parts);
        const std::string needle = "t150";
        const auto at = std::search(damaged.begin(), damaged.end(), needle.begin(), needle.end());
        // The first "t150" in the archive is the text of row 150 in the first table, and it
        // becomes "tu50". That is still a valid text, so only the checksum can tell that the data
        // has changed. If the bytes are not found, the workbook is compared as it stands.
        if (at != damaged.end()) at[1] = 'u';
        expect_same_on_both_roads([&] { return open_bytes(damaged); }, std::string(c.name) + ", damaged");
    }
}

// Rows of ordinary ods cells: numbers, texts, empty cells, dates, formulas,
// booleans, and a repeated cell.
std::string ods_rows(int first, int count) {
    std::string out;
    for (int r = first; r < first + count; ++r) {
        const std::string n = std::to_string(r);
        // Each row fills eight columns: a number, a text, two empty cells, a date, a formula and
        // one boolean repeated twice. The day is 1 + r % 28, which keeps it within January: row 27
        // gives 28 and row 28 starts again at 1. The formula cell carries its stored result, 2 *
        // r.
        out += testing::ods_row(
            testing::float_cell(n) + testing::text_cell("t" + n) + testing::empty_cells(2) +
            testing::ods_cell(R"( office:value-type="date" office:date-value="2024-01-)" + std::to_string(1 + r % 28) +
                                  "\"",
                              "<text:p>d</text:p>") +
            testing::ods_cell(R"( table:formula="of:=[.A)" + n + R"(]*2" office:value-type="float" office:value=")" +
                                  std::to_string(2 * r) + "\"",
                              "<text:p>f</text:p>") +
            testing::ods_cell(R"( office:value-type="boolean" office:boolean-value="true" table:number-columns-repeated="2")",
                              "<text:p>TRUE</text:p>"));
        out += "\n";
    }
    return out;
}

// Whether the threaded road must answer a fixture, must leave it to the
// one-thread road, or may do either (it depends on where the cuts fall).
enum class Threads { Answer, Refuse, Either };

// Content is the whole content.xml, and threads tells what the counter must show in addition to
// equal results. A case that says nothing must be answered by the threaded road.
struct OdsCase {
    const char* name;
    std::string content;
    Threads threads = Threads::Answer;
};

// Each case is sorted by who has to answer it. Refuse is for content whose outcome hangs on what
// came earlier: a warning, an error, the row limit, or end tags that upset the nesting. For
// instance 1048560 repeated rows and 30 more make 1048590, which is 14 past the 1048576 rows a
// sheet may have.
std::vector<OdsCase> ods_cases() {
    using testing::ods_cell;
    using testing::ods_row;
    using testing::ods_table;
    const std::string r60 = ods_rows(0, 60);
    // Gives a table the display value false. Only the table called "Hidden" refers to this style,
    // so a hidden sheet stands between visible ones in the case with several tables.
    const std::string hidden_style =
        R"(<style:style style:name="ta2" style:family="table"><style:table-properties table:display="false"/></style:style>)";
    const std::string names =
        R"(<table:named-expressions><table:named-range table:name="Top" table:cell-range-address="$Data.$A$1"/></table:named-expressions>)";
    const auto content = [](const std::string& body, const std::string& styles = {}) {
        return testing::ods_content(body, styles);
    };
    // In the end-tag cases it is the depth that counts. "</a><a>" closes the cell's level and
    // opens another, so the depth is back where it was and the case is answered. "</a></a>" closes
    // the cell and the row, so their own end tags, coming later, close the table and what holds
    // it. In the last case 14 is the length of "</table:table>".
    return {
        {"repeated rows and cells",
         content(ods_table("Data", ods_rows(0, 20) +
                                       ods_row(testing::float_cell("7") + testing::empty_cells(3) +
                                                   ods_cell(R"( office:value-type="float" office:value="4" table:number-columns-repeated="4")",
                                                            "<text:p>4</text:p>"),
                                               R"( table:number-rows-repeated="3")") +
                                       ods_rows(20, 10) + ods_row(testing::empty_cells(9), R"( table:number-rows-repeated="40")") +
                                       ods_row("", R"( table:number-rows-repeated="0")") + ods_rows(30, 20) +
                                       ods_row(testing::empty_cells(30), R"( table:number-rows-repeated="5")")))},
        {"row groups and header rows",
         content(ods_table("Data", "<table:table-header-rows>" + ods_rows(0, 3) + "</table:table-header-rows>" +
                                       "<table:table-row-group>" + ods_rows(3, 20) + "<table:table-row-group>" +
                                       ods_rows(23, 20) + "</table:table-row-group></table:table-row-group>\n" +
                                       "<table:table-rows>" + ods_rows(43, 10) + "</table:table-rows>" + ods_rows(53, 10)))},
        {"several tables, some ending mid-piece",
         content(ods_table("Data", r60) + ods_table("Two", ods_rows(0, 2)) + ods_table("Hidden", ods_rows(5, 30), R"( table:style-name="ta2")") +
                     "<table:table>" + ods_rows(0, 10) + "</table:table>" + R"(<table:table table:name="Empty"/>)" +
                     ods_table("Rowless", "") + ods_table("Data", ods_rows(100, 25)) + ods_table("Last", ods_rows(7, 1)) +
                     names,
                 hidden_style)},
        {"covered and spanned cells",
         content(ods_table("Data", ods_rows(0, 20) + ods_row(ods_cell(R"( table:number-columns-spanned="2" table:number-rows-spanned="2" office:value-type="float" office:value="1")",
                                                                      "<text:p>1</text:p>") +
                                                             "<table:covered-table-cell/>" + testing::float_cell("2")) +
                                       ods_row(std::string("<table:covered-table-cell table:number-columns-repeated=\"2\"/>") +
                                               R"(<table:covered-table-cell office:value-type="string"><text:p>covered</text:p></table:covered-table-cell>)") +
                                       ods_rows(20, 20)))},
        {"texts read by the full road",
         content(ods_table("Data", ods_rows(0, 20) +
                                       ods_row(testing::string_cell("<text:p>a<text:s text:c=\"3\"/>b<text:tab/>&amp;</text:p><text:p>two</text:p>") +
                                               testing::string_cell("<text:p>x<office:annotation><text:p>note</text:p></office:annotation>y</text:p>") +
                                               testing::string_cell("<text:p>line\r\nend</text:p>")) +
                                       ods_rows(20, 20)))},
        {"a byte-order mark", "\xEF\xBB\xBF" + content(ods_table("Data", r60) + ods_table("More", ods_rows(3, 10)))},
        {"rows outside the tables", content(ods_table("Data", r60) + ods_rows(0, 5) + ods_table("More", ods_rows(3, 10)))},
        {"end tags that stay within the table",
         content(ods_table("Data", ods_rows(0, 30) +
                                       ods_row(ods_cell(R"( office:value-type="float" office:value="1")", "</a><a><text:p>1</text:p>")) +
                                       ods_rows(30, 30)))},
        {"comments and sections that hold row end tags",
         content(ods_table("Data", ods_rows(0, 20) + "<!-- </table:table-row> </table:table-row> -->" + ods_rows(20, 10) +
                                       ods_row(testing::string_cell("<text:p><![CDATA[</table:table-row>]]></text:p>")) +
                                       "<?pi </table:table-row>?>" + ods_rows(30, 10) +
                                       R"(<table:table-column table:style-name="</table:table-row>" x='</table:table-row>'/>)" +
                                       "<x </table:table-row>" + ods_rows(40, 10))),
         Threads::Either},
        {"a nested table", content(ods_table("Data", ods_rows(0, 20) + ods_table("Inner", ods_rows(0, 3)) + ods_rows(20, 20))),
         Threads::Refuse},
        {"end tags that close more than is open",
         content(ods_table("Data", ods_rows(0, 40) +
                                       ods_row(ods_cell(R"( office:value-type="float" office:value="1")",
                                                        "</a></a></a></a></a></a></a></a><text:p>1</text:p>")) +
                                       ods_rows(40, 10))),
         Threads::Refuse},
        {"end tags that close more than the table later",
         content(ods_table("Data", ods_rows(0, 40) +
                                       ods_row(ods_cell(R"( office:value-type="float" office:value="1")", "</a></a><text:p>1</text:p>")) +
                                       ods_rows(40, 10))),
         Threads::Refuse},
        {"a column repeat that warns late",
         content(ods_table("Data", r60 + ods_row(ods_cell(R"( office:value-type="float" office:value="1" table:number-columns-repeated="20000")",
                                                         "<text:p>1</text:p>")) +
                                       ods_rows(60, 5))),
         Threads::Refuse},
        {"rows past the row limit",
         content(ods_table("Data", ods_row(testing::empty_cells(3), R"( table:number-rows-repeated="1048560")") + ods_rows(0, 30))),
         Threads::Refuse},
        {"two bad values, the earlier wins",
         content(ods_table("Data", ods_rows(0, 40) + ods_row(testing::float_cell("x")) + ods_rows(40, 40) +
                                       ods_row(testing::float_cell("1"), R"( table:number-rows-repeated="-1")"))),
         Threads::Refuse},
        {"a bad value in a later table than a bad row",
         content(ods_table("Data", ods_rows(0, 40) + ods_row(testing::float_cell("1"), R"( table:number-rows-repeated="z")")) +
                 ods_table("More", ods_rows(0, 20) + ods_row(testing::float_cell("y")))),
         Threads::Refuse},
        {"damaged XML after a cut",
         content(ods_table("Data", ods_rows(0, 40) + "<table:table-row><table:table-cell <<</table:table-row>" + ods_rows(40, 10))),
         Threads::Refuse},
        // Its text runs on into the rows after it, up to the next cell's end.
        {"a cell that never ends",
         content(ods_table("Data", ods_rows(0, 40) + "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a</text:p></table:table-row>" +
                                       ods_rows(40, 10))),
         Threads::Either},
        {"a table without its end", content(ods_table("Data", r60).substr(0, ods_table("Data", r60).size() - 14)),
         Threads::Refuse},
    };
}

TEST(ThreadedRead, SpreadsheetRowsReadTheSameWhereverTheyAreCut) {
    PolicyReset reset;
    for (const OdsCase& c : ods_cases()) {
        ZipParts parts = testing::ods_parts(c.content);
        const auto bytes = testing::zip_bytes(parts);
        const auto open = [&] { return open_bytes(bytes); };
        // The yardstick is read first. The counter is sampled only later, inside the loop, so this
        // read cannot add to answered.
        one_thread();
        const std::string expected = read_all(open);
        std::uint64_t answered = 0;
        // Eight sizes, many of them close together, move the cuts through the rows in small steps.
        // Only 97 is odd, so it runs with three threads and the others with five.
        for (const std::size_t piece : {64, 97, 150, 300, 450, 700, 1100, 4096}) {
            threaded(piece, piece % 2 ? 3 : 5);
            const std::uint64_t before = platform::threaded_reads();
            const std::string got = read_all(open);
            answered += platform::threaded_reads() - before;
            EXPECT_EQ(got == expected, true) << c.name << ", pieces of " << piece << " bytes, first difference at "
                                             << first_difference(expected, got);
        }
        if (c.threads == Threads::Answer) {
            // The sum over all eight sizes has to reach three, not each size on its own, because
            // whether a read can be answered also depends on where the cuts fall.
            EXPECT_GE(answered, 3u) << c.name;
        } else if (c.threads == Threads::Refuse) {
            // Not one read at any of the eight sizes may be answered by the threads. For Either
            // neither branch applies, and only the equal text is checked.
            EXPECT_EQ(answered, 0u) << c.name;
        }
    }
}

TEST(ThreadedRead, LargeSheetsTakeTheThreadedRoad) {
    PolicyReset reset;
    const auto bytes = workbook_with_sheet(sheet("<dimension ref=\"A1:D400\"/>", rows(0, 400)));
    // Set before the open, because the shared strings are read during it, as the first count below
    // shows.
    threaded(256);
    std::uint64_t before = platform::threaded_reads();
    auto book = open_bytes(bytes);
    ASSERT_TRUE(book);
    // The table in this workbook is 94 bytes long, less than one piece of 256, and still counts.
    // The counter therefore tells that the threaded road gave the answer, not that a part was cut
    // into several pieces.
    EXPECT_EQ(platform::threaded_reads(), before + 1);  // the shared strings
    ASSERT_TRUE(book->reader().sheet("Sheet1"));
    EXPECT_EQ(platform::threaded_reads(), before + 2);
    // Brings before up to the present count, so the last check can ask for no growth at all over
    // the next two reads.
    before += 2;
    // A process limited to one processor, and the default policy on a
    // small part, keep to the one-thread road.
    platform::set_parallel_policy({1, 0, 256, 0});
    ASSERT_TRUE(book->reader().sheet("Sheet1"));
    platform::set_parallel_policy({});
    ASSERT_TRUE(book->reader().sheet("Sheet1"));
    EXPECT_EQ(platform::threaded_reads(), before);
}

// --- the shared corpus ----------------------------------------------------------

std::filesystem::path corpus_root() {
    // The variable wins over the search below and its path is not checked here. Set but empty, it
    // gives an empty path and the test is skipped. If it names a folder without a manifest, no
    // line is read and the file count at the end of the test fails.
    if (const char* env = std::getenv("LORVANE_CORPUS")) return env;
    const std::filesystem::path root = LORVANE_SOURCE_ROOT;
    // Looks beside the source root and one level above that, and takes a folder only if it holds
    // the manifest.
    for (const auto& base : {root.parent_path(), root.parent_path().parent_path()})
        if (std::filesystem::exists(base / "shared" / "corpus" / "MANIFEST.tsv")) return base / "shared" / "corpus";
    // An empty path means that there is no corpus, which the test takes as a reason to skip and
    // not to fail.
    return {};
}

TEST(ThreadedRead, CorpusReadsTheSameOnBothRoads) {
    const std::filesystem::path corpus = corpus_root();
    if (corpus.empty()) GTEST_SKIP() << "the shared corpus is not present";
    std::ifstream manifest(corpus / "MANIFEST.tsv");
    std::string line;
    // Drops the first line of the manifest, so it is never taken for a workbook.
    std::getline(manifest, line);
    int files = 0;
    const std::uint64_t threaded_before = platform::threaded_reads();
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
        // The family is the seventh field, so a shorter line is passed over before fields[6] is
        // read. This also covers blank lines.
        if (fields.size() < 7) continue;
        const std::string& family = fields[6];
        // The last condition asks whether the family begins with "zip-other", so longer names with
        // that beginning are let in. Damaged and encrypted files are kept on purpose of the
        // comparison: their error texts have to agree as well.
        if (family != "ooxml" && family != "xlsb" && family != "ods" && family != "encrypted-ooxml" &&
            family != "badzip" && family.rfind("zip-other", 0) != 0)
            continue;
        const std::string path = (corpus / "files" / fields[0]).string();
        // Opens by path, where the fixtures above are opened from memory, so reading from a file
        // is compared on both roads too.
        expect_same_on_both_roads([&] { return open_auto_by_path(path); }, path);
        ++files;
    }
    // Without this the test would pass with nothing compared, for example if the manifest could
    // not be opened or no family matched.
    EXPECT_GT(files, 0);
    // The count of threaded reads is only printed, not checked, since it depends on which files
    // the corpus holds.
    std::printf("%d workbooks; %llu reads answered by the threaded roads\n", files,
                static_cast<unsigned long long>(platform::threaded_reads() - threaded_before));
}

}  // namespace
}  // namespace lorvane
