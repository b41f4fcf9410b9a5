#pragma once
// The format dispatch, the one door of the library: opens a workbook of any
// format by path or from bytes and hands out the format's reader behind the
// format interface (format_reader.hpp).  The Python module knows formats only
// through this header: which formats exist, and in which order they are
// tried, is the table in dispatch.cpp.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/cell.hpp"
#include "core/metadata.hpp"
#include "core/range.hpp"
#include "format_reader.hpp"
#include "platform/byte_source.hpp"
#include "platform/result.hpp"
#include "workbook_error.hpp"

namespace lorvane {

// One opened workbook: the reader of its format over its byte source (an
// open file or a buffer), which it owns.  Move-only.
class WorkbookReader {
public:
    WorkbookReader(WorkbookFormat format, std::unique_ptr<FormatReader> reader);

    WorkbookFormat format() const noexcept { return format_; }
    // The sheets (workbook order) and defined names read at open.
    const WorkbookMetadata& metadata() const noexcept { return reader_->metadata(); }

    // Every request of the format interface (sheets with merged regions,
    // tables, properties).
    FormatReader& reader() noexcept { return *reader_; }
    FormatReader* operator->() noexcept { return reader_.get(); }

private:
    WorkbookFormat format_;
    std::unique_ptr<FormatReader> reader_;
};

// Opens the file at `path` as that format.  A file that cannot be opened is
// the format's own Io error; otherwise the format's opener decides.  A
// format the library has no reader for cannot detect anything.
Result<WorkbookReader, WorkbookError> open_path_as(WorkbookFormat format, const std::string& path);

// By the extension of the path's final component, compared exactly: that
// format's reader, its failure returned as is.  Any other extension, or
// none, tries the formats in the table's order, each opening the file
// afresh.  When all fail, the failure of the first format that recognises
// the file's container is returned; when none does, the Message "Cannot
// detect file format".
Result<WorkbookReader, WorkbookError> open_auto_by_path(const std::string& path);

// Tries the formats in the table's order, each over its own source of the
// shared bytes starting at the buffer's read position; failures as for a
// path without a known extension.
Result<WorkbookReader, WorkbookError> open_auto_from_bytes(platform::MemorySource buffer);
Result<WorkbookReader, WorkbookError> open_auto_from_bytes(platform::SharedBytes bytes, std::uint64_t position = 0);

// The sheet's cells, by exact name, from the workbook's reader.
Result<CellRange<CellData>, WorkbookError> sheet_range_by_name(WorkbookReader& reader, std::string_view name);

// The workbook's document properties from its reader (cached by the readers
// that cache them).
Result<DocumentProperties, WorkbookError> read_any_document_properties(WorkbookReader& reader);

}  // namespace lorvane
