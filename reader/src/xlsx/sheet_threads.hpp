#pragma once
// The threaded road of a sheet read: a large sheet part inflated on one
// thread while others parse its pieces side by side, cut at row boundaries.
// It gives what the one-thread road gives, cell for cell and error for
// error, or nothing when it cannot be sure to (the part is small, the
// process may use one processor, the rows carry no "r", the part is damaged
// or holds anything unusual at a cut); the caller then takes the one-thread
// road, which settles every such case.

#include <optional>
#include <string_view>

#include "core/cell.hpp"
#include "core/range.hpp"
#include "platform/result.hpp"
#include "xlsx/error.hpp"
#include "xlsx/merged_cells.hpp"

namespace lorvane::xlsx {

struct XlsxReader;

// The sheet's range (and, with `with_merged`, its merged regions, as
// read_sheet_with_merged_regions gives them), or none: take the one-thread
// road.  Every thread it starts has ended when it returns.
std::optional<Result<SheetWithMergedRegions, XlsxReadError>> read_sheet_on_threads(XlsxReader& reader,
                                                                                   std::string_view name,
                                                                                   bool with_merged);

}  // namespace lorvane::xlsx
