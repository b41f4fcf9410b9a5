// Sheets of workbooks written by other programs (XlsxWriter, openpyxl, LibreOffice;
// scripts/make_xlsx_sheet_fixtures.py writes them): every cell, the merged
// regions, the table and the document properties against what the writing
// program was told to write, in both date systems, through both sources.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/serial_date.hpp"
#include "platform/numbers.hpp"
#include "test_support.hpp"
#include "xlsx/doc_properties.hpp"
#include "xlsx/merged_cells.hpp"
#include "xlsx/sheet_range.hpp"
#include "xlsx/tables.hpp"
#include "xlsx_test_support.hpp"

namespace lorvane::xlsx {
namespace {

using testing::SourceKind;
using V = std::vector<std::string>;

// Zero-pads to two digits, so 6 becomes "06". Larger values are not cut to two digits: a year
// passed here would print in full.
std::string two(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u", v);
    return buf;
}

// Dates as the calendar values they stand for: "D2024-01-15 12:30:00" for a
// date or date-time, "t06:00:00" for a time of day (a serial below 1),
// "T129600s" for a duration.
std::string describe(const CellData& v) {
    using T = CellDataTag;
    // Each kind of cell gets its own spelling, so a wrong type shows up as well as a wrong value:
    // the text 7 prints as '7' with quotes, the number as 7.
    switch (v.tag()) {
        case T::Empty: return "-";
        case T::Float: return platform::shortest_decimal(v.as_float());
        case T::Text: return "'" + std::string(v.as_text().view()) + "'";
        case T::Bool: return v.as_bool() ? "TRUE" : "FALSE";
        case T::Error: return std::string(cell_error_text(v.as_error()));
        case T::SerialDateTime: {
            const ExcelSerialDate d = v.as_serial_date();
            // Durations must be taken out before the calendar conversion below, or 1.5 days would
            // print as a date and time instead of T129600s (36 hours).
            if (d.kind == SerialDateKind::TimeDelta) {
                const auto span = serial_to_duration(d);
                // A serial that cannot be converted gives a marker that matches no expected row,
                // so the test reports a mismatch rather than reading an empty result.
                return span ? "T" + std::to_string(span->seconds()) + "s" : "T?";
            }
            const auto dt = serial_to_datetime(d);
            if (!dt) return "D?";
            const auto& t = dt->time();
            const std::string time = two(t.hour()) + ":" + two(t.minute()) + ":" + two(t.second());
            // The test is on the raw serial: 0.25 prints as t06:00:00 with no date. A date whose
            // serial is below 1 would lose its day here too, so fixtures need later dates.
            if (d.value < 1) return "t" + time;
            const auto& day = dt->date();
            return "D" + std::to_string(day.year()) + "-" + two(day.month()) + "-" + two(day.day()) + " " + time;
        }
        default: return "?";
    }
}

// The first entry is the range's bounds, zero-based with the end included, then comes one string
// per row. Having the bounds in the list makes a shifted or wrongly sized range fail even when the
// cell values agree.
V rows_of(const CellRange<CellData>& range) {
    V out{"(" + std::to_string(range.start().row) + "," + std::to_string(range.start().column) + ")-(" +
          std::to_string(range.end().row) + "," + std::to_string(range.end().column) + ")"};
    for (std::uint32_t r = 0; r < range.height(); ++r) {
        std::string line;
        // A still empty line marks the first cell, which takes no space before it. Empty cells
        // print as "-", so later values keep their column position.
        for (const CellData& c : range.row(r)) line += (line.empty() ? "" : " ") + describe(c);
        out.push_back(line);
    }
    return out;
}

// What make_fixtures.py wrote on the sheet "Data" (rows 1 to 4).
V data_rows() {
    // The same rows serve both date systems, because describe prints calendar values: 1904-03-01
    // is serial 1522 counted from 1900 but 60 counted from 1904, and both give the same text.
    return {
        "'Int' 'Float' 'Text' 'Bool' 'Date' 'DateTime' 'Time' 'Duration'",
        "1 1.5 'alpha' TRUE D2024-01-15 00:00:00 D2024-01-15 12:30:00 t06:00:00 T129600s",
        "-42 0.1 'beta & <gamma>' FALSE D1904-03-01 00:00:00 D1999-12-31 23:59:59 t23:59:59 T5400s",
        "1000000 -0.000025 '\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xC3\xA9' TRUE D2000-02-29 00:00:00 "
        "D2024-02-29 00:00:00 t00:00:01 T34560030s",
    };
}

// One test case. The lists are compared whole and in order, so a missing, extra or reordered entry
// fails.
struct Expected {
    std::string file;
    bool is_1904;
    V data;                   // the whole range of "Data"
    V merged;                 // its merged regions
    V table;                  // "Sales": name, sheet, columns, then its data rows
    V properties;             // selected fields
};

std::vector<Expected> expectations() {
    // Bounds (0,0)-(7,7) mean eight rows of eight cells: the four shared rows and the four added
    // below.
    V xlsxwriter_data = {"(0,0)-(7,7)"};
    for (auto& r : data_rows()) xlsxwriter_data.push_back(r);
    xlsxwriter_data.push_back("- - - - - - - -");
    xlsxwriter_data.push_back("-41 'xy' #DIV/0! TRUE - - - -");
    xlsxwriter_data.push_back("- - - - - - - -");
    // The values sit in columns 0 and 4, the top left cells of the two merged regions; the other
    // merged cells read as empty. The first region reaches row 8, yet the cell range ends at row
    // 7.
    xlsxwriter_data.push_back("'merged' - - - 7 - - -");
    // The bounds cover only the two data rows; the column names appear in the brackets instead.
    const V xlsxwriter_table = {"Sales@Tables [Item,Units,Price]", "(2,1)-(3,3)", "'Widgets' 12 3.5", "'Gadgets' 7 12.25"};
    const V xlsxwriter_props = {"title=Fixture workbook", "creator=Ann Example", "company=Example & Co",
                                "manager=Meg Manager", "created=2024-01-02T03:04:05Z", "keywords=xlsx, fixture",
                                "application=Microsoft Excel", "custom Checked=true", "custom Count=42",
                                "custom Region=North"};
    // Row 5 is blank here and row 7 has no value in column 4, which goes with the single merged
    // region expected for this file.
    V openpyxl_data = {"(0,0)-(7,7)"};
    for (auto& r : data_rows()) openpyxl_data.push_back(r);
    openpyxl_data.push_back("- - - - - - - -");
    openpyxl_data.push_back("- - - - - - - -");
    openpyxl_data.push_back("- - - - - - - -");
    openpyxl_data.push_back("'merged' - - - - - - -");
    // Company, manager and application are empty because the test blanks them before comparing.
    // Checked is expected as 1, not true, and the keywords have no comma.
    V libreoffice_props = {"title=Fixture workbook", "creator=Ann Example", "company=",
                           "manager=",  "created=2024-01-02T03:04:05Z", "keywords=xlsx fixture",
                           "application=", "custom Checked=1", "custom Count=42", "custom Region=North"};
    return {
        {"xlsxwriter_1900.xlsx", false, xlsxwriter_data, {"(7,0)-(8,2)", "(7,4)-(7,5)"}, xlsxwriter_table, xlsxwriter_props},
        {"xlsxwriter_1904.xlsx", true, xlsxwriter_data, {"(7,0)-(8,2)", "(7,4)-(7,5)"}, xlsxwriter_table, xlsxwriter_props},
        {"openpyxl_book.xlsx", true, openpyxl_data, {"(7,0)-(8,2)"},
         {"Sales@Tables [Item,Units,Price]", "(2,1)-(3,3)", "'Widgets' 12 3.5", "'Gadgets' 7 12.25"},
         {"title=Fixture workbook", "creator=Ann Example", "company=", "manager=", "created=2024-01-02T03:04:05Z",
          "keywords=xlsx, fixture", "application=", }},
        {"libreoffice_book.xlsx", false, xlsxwriter_data, {"(7,0)-(8,2)", "(7,4)-(7,5)"}, xlsxwriter_table,
         libreoffice_props},
    };
}

V properties_of(const DocumentProperties& p) {
    // An absent property and an empty one both print as "name=", so the comparison cannot tell
    // them apart.
    auto field = [](const char* name, const std::optional<std::string>& v) { return std::string(name) + "=" + v.value_or(""); };
    V out = {field("title", p.title),     field("creator", p.creator),   field("company", p.company),
             field("manager", p.manager), field("created", p.created),   field("keywords", p.keywords),
             field("application", p.application)};
    V custom;
    for (const auto& [k, v] : p.custom_properties) custom.push_back("custom " + k + "=" + v);
    // Sorting makes the result independent of the order in which the custom properties are stored;
    // expected lists must therefore name them in sorted order, after the fixed fields.
    std::sort(custom.begin(), custom.end());
    out.insert(out.end(), custom.begin(), custom.end());
    return out;
}

class WrittenFiles : public ::testing::TestWithParam<Expected> {};

TEST_P(WrittenFiles, MatchWhatWasWritten) {
    const Expected& want = GetParam();
    const auto bytes = test::load_file(std::string(LORVANE_TEST_DATA) + "/xlsx/" + want.file);
    for (const SourceKind kind : testing::both_sources) {
        SCOPED_TRACE(testing::source_name(kind));
        auto reader = testing::open_xlsx_via(kind, bytes);
        // A failed ASSERT leaves the whole test body, so the remaining source is not tried; the
        // EXPECT checks let the run go on.
        ASSERT_TRUE(reader.has_value()) << reader.error().message();
        EXPECT_EQ(reader->is_1904, want.is_1904);

        auto data = sheet_range_by_name(reader.value(), "Data");
        ASSERT_TRUE(data.has_value()) << data.error().message();
        EXPECT_EQ(rows_of(data.value()), want.data);

        auto regions = read_merged_regions(reader.value(), "Data");
        ASSERT_TRUE(regions.has_value()) << regions.error().message();
        V merged;
        for (const CellArea& a : regions.value())
            merged.push_back("(" + std::to_string(a.start.row) + "," + std::to_string(a.start.column) + ")-(" +
                             std::to_string(a.end.row) + "," + std::to_string(a.end.column) + ")");
        EXPECT_EQ(merged, want.merged);

        // The table metadata has to be loaded before reader->tables is dereferenced and before the
        // lookup by name.
        ASSERT_TRUE(load_table_metadata(reader.value()).has_value());
        ASSERT_EQ(reader->tables->size(), 1u);
        auto table = table_by_name(reader.value(), "Sales");
        ASSERT_TRUE(table.has_value()) << table.error().message();
        std::string cols;
        for (const auto& c : table->columns) cols += (cols.empty() ? "" : ",") + c;
        V got_table = {table->name + "@" + table->sheet_name + " [" + cols + "]"};
        for (const auto& line : rows_of(table->data)) got_table.push_back(line);
        EXPECT_EQ(got_table, want.table);

        auto props = read_document_properties(reader.value());
        ASSERT_TRUE(props.has_value()) << props.error().message();
        V got_props = properties_of(props.value());
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (want.file.rfind("libreoffice", 0) == 0) {
            // LibreOffice writes its own application name and drops the
            // company and manager of the extended part.
            for (auto& p : got_props)
                if (p.rfind("application=", 0) == 0 || p.rfind("company=", 0) == 0 || p.rfind("manager=", 0) == 0)
                    p = p.substr(0, p.find('=') + 1);
        }
        // Only the application is blanked here; company and manager are still compared and must
        // come out empty.
        if (want.file.rfind("openpyxl", 0) == 0) {
            for (auto& p : got_props)
                if (p.rfind("application=", 0) == 0) p = "application=";
        }
        EXPECT_EQ(got_props, want.properties);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WrittenFiles, ::testing::ValuesIn(expectations()),
                         [](const ::testing::TestParamInfo<Expected>& param) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the extension is cut: xlsxwriter_1900.xlsx becomes
                             // xlsxwriter_1900. The part before the dot must be unique among the
                             // fixtures.
                             return param.param.file.substr(0, param.param.file.find('.'));
                         });

}  // namespace
}  // namespace lorvane::xlsx
