#pragma once
// A worksheet's cells, by sheet name, as one dense range of owned values.

#include <cstdint>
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
