#pragma once
// What every format's reader serves the dispatch, and the entry each format
// adds to the dispatch's table of formats.  A format is its folder under
// reader/src/ plus one line in that table (dispatch.cpp); nothing else in
// the library or the module names it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/cell.hpp"
#include "core/metadata.hpp"
#include "core/range.hpp"
#include "core/tables.hpp"
#include "platform/byte_source.hpp"
#include "platform/io_error.hpp"
#include "platform/result.hpp"
#include "workbook_error.hpp"

namespace lorvane {

// The formats the library knows by name, in the order of the top-level
// reader's variants; the trial order of the dispatch is its table's order.
enum class WorkbookFormat : std::uint8_t { Xls, Xlsx, Xlsb, Ods };

// One sheet as the module shows it: its cells, and its merged regions where
// the format has them (absent where it has none: xlsb, ods).
struct SheetContent {
    CellRange<CellData> range;
    std::optional<std::vector<CellArea>> merged;
};

// The answer of a format without tables to any table request.
struct TablesNotSupported {
    friend bool operator==(const TablesNotSupported&, const TablesNotSupported&) = default;
};

// The failure of a table request: the format's own error, or that the format
// has no tables.
using TableError = std::variant<WorkbookError, TablesNotSupported>;
template <class T>
using TableResult = Result<T, TableError>;

// One opened workbook of one format, owning its byte source.  Each request
// leaves the reader usable; readers may cache (document properties, tables)
// between requests, so requests take the reader for exclusive use.  Every
// failure is the format's own error wrapped in its WorkbookError variant.
class FormatReader {
public:
    FormatReader() = default;
    FormatReader(const FormatReader&) = delete;
    FormatReader& operator=(const FormatReader&) = delete;
    virtual ~FormatReader() = default;

    // The sheets (workbook order) and defined names read at open.
    virtual const WorkbookMetadata& metadata() const noexcept = 0;

    // The cells of the first sheet named exactly `name`.
    virtual Result<CellRange<CellData>, WorkbookError> sheet_range(std::string_view name) = 0;

    // Its cells and merged regions, in one pass where the format allows; a
    // failure of the cells goes before one of the regions.  By default the
    // cells alone, for formats without merged regions.
    virtual Result<SheetContent, WorkbookError> sheet(std::string_view name);

    // The document properties.
    virtual Result<DocumentProperties, WorkbookError> properties() = 0;

    // Whether the format has tables at all (only then do the two requests
    // below answer anything but TablesNotSupported).
    virtual bool has_tables() const noexcept { return false; }

    // Reads the tables of every sheet (once; later calls answer from what was
    // read) and gives their names in workbook order.
    virtual TableResult<std::vector<std::string>> load_tables();

    // The data cells of the first loaded table named exactly `name`.  Tables
    // must have been loaded first.
    virtual TableResult<TableRange> table_by_name(std::string_view name);
};

using OpenedReader = Result<std::unique_ptr<FormatReader>, WorkbookError>;

// A format reader's own result with its error wrapped in its WorkbookError
// variant.
template <class T, class E>
Result<T, WorkbookError> wrap_error(Result<T, E>&& result) {
    if (!result) return fail(WorkbookError(std::move(result).error()));
    return std::move(result).value();
}

// A file that cannot be opened, as the Io variant of the format's error E.
template <class E>
WorkbookError source_error_as(platform::IoError error) {
    return WorkbookError(E(std::move(error)));
}

// An opener's result as the dispatch takes it: the format's reader behind
// its FormatReader `Adapter` (constructed from the reader), or the wrapped
// error.
template <class Adapter, class Reader, class E>
OpenedReader adapt_opened(Result<Reader, E>&& opened) {
    if (!opened) return fail(WorkbookError(std::move(opened).error()));
    return std::unique_ptr<FormatReader>(std::make_unique<Adapter>(std::move(opened).value()));
}

// The FormatReader of a format that serves its metadata, sheets and
// document properties and nothing else (no tables; the cells alone for a
// sheet): the format's own sheet_range_by_name(reader, name) and
// read_document_properties(reader), found beside its Reader.
template <class Reader>
class PlainFormatReader final : public FormatReader {
public:
    explicit PlainFormatReader(Reader&& reader) : reader_(std::move(reader)) {}

    const WorkbookMetadata& metadata() const noexcept override { return reader_.metadata; }
    Result<CellRange<CellData>, WorkbookError> sheet_range(std::string_view name) override {
        return wrap_error(sheet_range_by_name(reader_, name));
    }
    Result<DocumentProperties, WorkbookError> properties() override {
        return wrap_error(read_document_properties(reader_));
    }

private:
    Reader reader_;
};

// One line of the dispatch's table of formats.
struct FormatEntry {
    WorkbookFormat format;
    // The extensions that choose this format, compared exactly.
    std::span<const std::string_view> extensions;
    // Opens the workbook over the source, taking it over; the failure is the
    // format's own error wrapped in WorkbookError.
    OpenedReader (*open)(std::unique_ptr<platform::ByteSource> source);
    // A file that cannot be opened, as the format's own Io error.
    WorkbookError (*source_error)(platform::IoError error);
    // Whether the input is this format's container (its first bytes, its
    // directory: cheap, and false on any failure), read from the source's
    // start.
    // When no format opens an input, the failure of a format that recognised
    // it is reported instead of "Cannot detect file format".
    bool (*recognises)(std::unique_ptr<platform::ByteSource> source);
};

}  // namespace lorvane
