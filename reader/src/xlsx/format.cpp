/*
 * Connects the XLSX reader to the format dispatch. The table entry at the end points to open and
 * recognises; open turns a byte source into an XlsxFormatReader, which owns the XlsxReader for its
 * whole life. Its methods forward to the free functions of this namespace and wrap their errors
 * into WorkbookError, the table methods once more into TableError. Tables and properties once
 * loaded stay in that one reader and serve later calls.
 */
#include "xlsx/format.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "opc/package.hpp"
#include "xlsx/doc_properties.hpp"
#include "xlsx/merged_cells.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/sheet_range.hpp"
#include "xlsx/tables.hpp"

namespace lorvane::xlsx {

namespace {

class XlsxFormatReader final : public FormatReader {
public:
    explicit XlsxFormatReader(XlsxReader&& reader) : reader_(std::move(reader)) {}

    const WorkbookMetadata& metadata() const noexcept override { return reader_.metadata; }

    Result<CellRange<CellData>, WorkbookError> sheet_range(std::string_view name) override {
        return wrap_error(sheet_range_by_name(reader_, name));
    }

    // The merged regions come from the same read of the part as the cells.
    Result<SheetContent, WorkbookError> sheet(std::string_view name) override {
        auto both = read_sheet_with_merged_regions(reader_, name);
        // Two results are nested here: the outer one fails for the cells, the inner one for the
        // merged regions alone. Either failure fails the whole sheet.
        if (!both) return fail(WorkbookError(std::move(both).error()));
        if (!both->merged) return fail(WorkbookError(std::move(both->merged).error()));
        return SheetContent{std::move(both->range), std::move(both->merged).value()};
    }

    Result<DocumentProperties, WorkbookError> properties() override {
        return wrap_error(read_document_properties(reader_));
    }

    bool has_tables() const noexcept override { return true; }

    TableResult<std::vector<std::string>> load_tables() override {
        // Loading is done once; the loop below relies on a successful load having filled
        // reader_.tables.
        if (!reader_.tables) {
            auto loaded = load_table_metadata(reader_);
            if (!loaded) return fail(TableError(WorkbookError(std::move(loaded).error())));
        }
        std::vector<std::string> names;
        names.reserve(reader_.tables->size());
        for (const TableMetadata& table : *reader_.tables) names.push_back(table.name);
        return names;
    }

    TableResult<TableRange> table_by_name(std::string_view name) override {
        // The qualifier is needed: inside the class the plain name finds this member, which hides
        // the namespace's function.
        auto table = xlsx::table_by_name(reader_, name);
        if (!table) return fail(TableError(WorkbookError(std::move(table).error())));
        return std::move(table).value();
    }

private:
    XlsxReader reader_;
};

OpenedReader open(std::unique_ptr<platform::ByteSource> source) {
    return adapt_opened<XlsxFormatReader>(open_xlsx(std::move(source)));
}

// An encrypted package, or a ZIP package whose office document is not a
// binary workbook part.
bool recognises(std::unique_ptr<platform::ByteSource> source) {
    const opc::PackageKind kind = opc::probe_package(std::move(source));
    // An encrypted package is accepted before its office document is looked at; the test for a
    // value guards the dereference.
    return kind.encrypted || (kind.office_document && !opc::is_binary_part(*kind.office_document));
}

constexpr std::string_view extensions[] = {"xlsx", "xlsm", "xlam"};

}  // namespace

// A const at namespace scope would be local to this source; the extern declaration in the header
// is what lets the dispatch link to it.
const FormatEntry format = {WorkbookFormat::Xlsx, extensions, &open, &source_error_as<XlsxReadError>, &recognises};

}  // namespace lorvane::xlsx
