// Opens each xls file named on the command line and runs every request on
// it: every sheet's cells, merged regions and formula texts, the document
// properties.
// Prints one line per file with what succeeded and the first error, then
// totals.  Used to sweep a corpus of real workbooks under the sanitizers.
//
//   xls_sweep FILE...
//   xls_sweep --dump FILE   every sheet's non-empty cells, one a line:
//                           "<row> <column> <type> <value>" under a line
//                           "sheet <name>" (for comparing with other readers)

#include <cstdio>
#include <cstring>
#include <string>

#include "core/cell.hpp"
#include "platform/byte_source.hpp"
#include "platform/numbers.hpp"
#include "xls/reader.hpp"

using namespace lorvane;

namespace {

// Each value gets a one-letter type mark, a space and its text, so a true cell becomes "b 1". The
// text of a cell is returned raw here: dump escapes the whole result, which keeps a cell with line
// breaks on one output line. Tags without a case come out as a bare question mark.
std::string cell_text(const CellData& c) {
    switch (c.tag()) {
        case CellDataTag::Int: return "i " + std::to_string(c.as_int());
        case CellDataTag::Float: return "f " + platform::shortest_decimal(c.as_float());
        case CellDataTag::Text: return "s " + std::string(c.as_text().view());
        case CellDataTag::Bool: return std::string("b ") + (c.as_bool() ? "1" : "0");
        case CellDataTag::SerialDateTime: return "d " + platform::shortest_decimal(c.as_serial_date().value);
        case CellDataTag::Error: return "e " + std::string(cell_error_text(c.as_error()));
        default: return "? ";
    }
}

// Texts are written with their line breaks and backslashes escaped.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // The backslash must be escaped as well as the line breaks. Otherwise a text holding a
        // backslash followed by the letter n would print the same as one holding a real line
        // break. Bytes of multi-byte UTF-8 characters match none of the tests and pass through
        // unchanged.
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out.push_back(c);
    }
    return out;
}

// Failures are written to standard output as "error" lines and the result is still 0, so a script
// comparing dumps has to look at the text, not at the exit status.
int dump(const char* path) {
    auto source = platform::FileSource::open(path);
    if (!source) {
        std::printf("error %s\n", source.error().message().c_str());
        return 0;
    }
    auto reader = xls::open_xls(std::move(source).value());
    if (!reader) {
        std::printf("error %s\n", escaped(reader.error().message()).c_str());
        return 0;
    }
    for (const SheetInfo& info : reader->metadata.sheets) {
        // The sheet's type and visibility are printed as the numbers of their enum values, so
        // renumbering either enum changes the dump.
        std::printf("sheet %s %d %d\n", escaped(info.name).c_str(), static_cast<int>(info.typ),
                    static_cast<int>(info.visible));
        auto range = xls::xls_sheet_range_by_name(reader.value(), info.name);
        // A sheet whose cells cannot be read keeps its heading, gets an error line under it and no
        // merged lines, and the loop goes on with the next sheet.
        if (!range) {
            std::printf("error %s\n", range.error().message().c_str());
            continue;
        }
        const CellRange<CellData>& r = range.value();
        for (std::uint32_t row = 0; row < r.height(); ++row) {
            const auto cells = r.row(row);
            for (std::uint32_t col = 0; col < r.width(); ++col) {
                if (cells[col].is_empty()) continue;
                // Row and col count from the range's own first cell, so its start is added to get
                // the position in the sheet: with a range starting at row 2, row 3 of the range
                // prints as 5.
                std::printf("%u %u %s\n", r.start().row + row, r.start().column + col,
                            escaped(cell_text(cells[col])).c_str());
            }
        }
        auto merged = xls::xls_merged_regions_by_name(reader.value(), info.name);
        for (const CellArea& a : merged.value())
            std::printf("merged %u %u %u %u\n", a.start.row, a.start.column, a.end.row, a.end.column);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The dump mode needs exactly one file after the option. With another number of arguments,
    // "--dump" is taken for a file name like the rest.
    if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) return dump(argv[2]);
    unsigned long files = 0, opened = 0, sheets = 0, cells = 0, merged = 0, formulas = 0, props = 0, prop_errors = 0;
    for (int i = 1; i < argc; ++i) {
        ++files;
        auto source = platform::FileSource::open(argv[i]);
        if (!source) {
            std::printf("%s: cannot open: %s\n", argv[i], source.error().message().c_str());
            continue;
        }
        auto reader = xls::open_xls(std::move(source).value());
        if (!reader) {
            std::printf("%s: open: %s\n", argv[i], reader.error().message().c_str());
            continue;
        }
        ++opened;
        xls::XlsReader& r = reader.value();
        std::string first_error;
        for (const SheetInfo& info : r.metadata.sheets) {
            ++sheets;
            // The three requests on a sheet are independent: one that fails leaves its total as it
            // was, and the next one still runs.
            auto range = xls::xls_sheet_range_by_name(r, info.name);
            if (range)
                for (const CellData& c : range->cells()) cells += !c.is_empty();
            auto regions = xls::xls_merged_regions_by_name(r, info.name);
            if (regions) merged += regions->size();
            auto texts = xls::xls_formula_range_by_name(r, info.name);
            if (texts)
                for (const SharedString& t : texts->cells()) formulas += !t.empty();
        }
        auto p = xls::read_xls_document_properties(r);
        if (p) {
            ++props;
        } else {
            ++prop_errors;
            if (first_error.empty()) first_error = "properties: " + p.error().message();
        }
        // The second and third text arguments are the separator and the message. Both are empty
        // when no message was kept, so the line then ends after the sheet count.
        std::printf("%s: %zu sheets%s%s\n", argv[i], r.metadata.sheets.size(), first_error.empty() ? "" : "; ",
                    first_error.c_str());
    }
    std::printf("files %lu, opened %lu, sheets %lu, non-empty cells %lu, merged regions %lu, formula texts %lu, "
                "properties %lu (errors %lu)\n",
                files, opened, sheets, cells, merged, formulas, props, prop_errors);
    return 0;
}
