#pragma once
// A sheet's cells, by sheet name, as one dense range of owned values.

#include <string_view>

#include "core/cell.hpp"
#include "core/range.hpp"
#include "platform/result.hpp"
#include "xlsb/error.hpp"

namespace lorvane::xlsb {

struct XlsbReader;

// Reads the sheet's part once, applies the reader's header-row option and
// builds the range over the cells' bounding box.  A chart sheet, whose part
// holds no cells, gives the empty range (with a warning).  The reader's
// fields are left unchanged.
Result<CellRange<CellData>, XlsbReadError> sheet_range_by_name(XlsbReader& reader, std::string_view name);

// A range that cannot be built (an absurd rectangle of cells, or memory
// refused) as a reader error.
XlsbReadError range_build_error(const RangeError& error);

}  // namespace lorvane::xlsb
