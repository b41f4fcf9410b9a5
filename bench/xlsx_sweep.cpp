// Opens each xlsx file named on the command line and runs every request on
// it: every sheet's range and merged regions, table loading and every
// table's cells, the document properties.  Prints one line per file with
// what succeeded and the first error of each kind of request, then totals.
// Used to sweep a corpus of real workbooks under the sanitizers.
//
//   xlsx_sweep FILE...

#include <cstdio>
#include <string>

#include "platform/byte_source.hpp"
#include "xlsx/doc_properties.hpp"
#include "xlsx/merged_cells.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/sheet_range.hpp"
#include "xlsx/tables.hpp"

using namespace lorvane;

// A failure never stops the sweep: it is counted or printed, and the exit status stays 0 even when
// no file could be opened.
int main(int argc, char** argv) {
    unsigned long files = 0, opened = 0, sheets = 0, sheet_errors = 0, cells = 0, merged = 0, merged_errors = 0,
                  tables = 0, table_errors = 0, props = 0, prop_errors = 0;
    for (int i = 1; i < argc; ++i) {
        ++files;
        std::string line = argv[i];
        auto source = platform::FileSource::open(argv[i]);
        if (!source) {
            std::printf("%s: cannot open: %s\n", argv[i], source.error().message().c_str());
            continue;
        }
        auto reader = xlsx::open_xlsx(std::move(source).value());
        if (!reader) {
            std::printf("%s: open: %s\n", argv[i], reader.error().message().c_str());
            continue;
        }
        ++opened;
        xlsx::XlsxReader& r = reader.value();
        std::string first_error;
        // The loop walks a copy of the sheet list because the same reader is handed to the
        // requests in its body; a change to the reader's own list could not invalidate the
        // iteration.
        for (const auto& sheet : std::vector<xlsx::SheetPart>(r.sheets)) {
            ++sheets;
            auto range = xlsx::sheet_range_by_name(r, sheet.name);
            if (range) {
                for (const CellData& c : range->cells()) cells += !c.is_empty();
            } else {
                ++sheet_errors;
                // One first_error serves the whole file, across all its sheets and all kinds of
                // request. The prefix tells which kind failed first; later failures only raise
                // their counters.
                if (first_error.empty()) first_error = "sheet: " + range.error().message();
            }
            // This runs even when the cells of the sheet could not be read, so one bad sheet can
            // count once in each of the two error totals.
            auto regions = xlsx::read_merged_regions(r, sheet.name);
            if (regions) {
                merged += regions->size();
            } else {
                ++merged_errors;
                if (first_error.empty()) first_error = "merged: " + regions.error().message();
            }
        }
        auto loaded = xlsx::load_table_metadata(r);
        if (loaded) {
            // The table list may be dereferenced only after the load has succeeded. It is copied
            // for the same reason as the sheets above.
            for (const auto& t : std::vector<TableMetadata>(*r.tables)) {
                auto table = xlsx::table_by_name(r, t.name);
                if (table) {
                    // Counts the tables whose cells could be read, not those the workbook
                    // declares; the declared number is this plus the errors when the load
                    // succeeded.
                    ++tables;
                } else {
                    ++table_errors;
                    if (first_error.empty()) first_error = "table: " + table.error().message();
                }
            }
        } else {
            // A failed load counts as a single table error, since the number of tables is then
            // unknown.
            ++table_errors;
            if (first_error.empty()) first_error = "tables: " + loaded.error().message();
        }
        auto p = xlsx::read_document_properties(r);
        if (p) {
            ++props;
        } else {
            ++prop_errors;
            if (first_error.empty()) first_error = "properties: " + p.error().message();
        }
        std::printf("%s: %zu sheets%s%s\n", argv[i], r.sheets.size(), first_error.empty() ? "" : "; ",
                    first_error.c_str());
    }
    std::printf("files %lu, opened %lu, sheets %lu (errors %lu), non-empty cells %lu, merged regions %lu "
                "(errors %lu), tables read %lu (errors %lu), properties %lu (errors %lu)\n",
                files, opened, sheets, sheet_errors, cells, merged, merged_errors, tables, table_errors, props,
                prop_errors);
    return 0;
}
