#pragma once
// A worksheet's cells, by sheet name, as one dense range of owned values.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/cell.hpp"
#include "core/range.hpp"
#include "platform/result.hpp"
#include "platform/xml.hpp"
#include "xlsx/error.hpp"

namespace lorvane::xlsx {

struct XlsxReader;

// Reads the sheet's part once, drops Empty cells, applies the reader's
// header-row option and builds the range over the cells' bounding box.  A
// chart sheet gives the empty range (with a warning); a name that matches no
// sheet, or a sheet whose part is missing, is WorksheetNotFound.  The
// reader's fields are left unchanged.
Result<CellRange<CellData>, XlsxReadError> sheet_range_by_name(XlsxReader& reader, std::string_view name);

// What a sheet read leaves of its part for a caller that reads on: the
// part's reader, standing just after the end tag of "sheetData" (none when
// the read did not get there: a chart sheet), and whether a "mergeCells"
// start tag came before that point.
struct SheetPartRest {
    std::optional<platform::XmlReader> xml;
    bool saw_merge_cells = false;
};

// sheet_range_by_name, keeping the part's reader in `rest`.
Result<CellRange<CellData>, XlsxReadError> read_sheet_range(XlsxReader& reader, std::string_view name,
                                                            SheetPartRest& rest);

// The part of the first sheet named exactly `name`, opened for reading;
// WorksheetNotFound when no sheet has that name or its part is missing.
// With part_size, also the part's decompressed size as the archive declares
// it (which its data cannot exceed).
Result<platform::XmlReader, XlsxReadError> open_sheet_part(XlsxReader& reader, std::string_view name,
                                                           std::uint64_t* part_size = nullptr);

// A range that cannot be built (an absurd rectangle of cells, or memory
// refused) as a reader error.
XlsxReadError range_build_error(const RangeError& error);

}  // namespace lorvane::xlsx
