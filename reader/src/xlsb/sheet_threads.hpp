#pragma once
// The threaded road of a sheet read: a large sheet part inflated on one
// thread while others read its cell records in pieces side by side, cut
// before row headers.  It gives what the one-thread road gives, cell for
// cell and error for error, or nothing when it cannot be sure to (the part
// is small, the process may use one processor, the part is damaged or a cut
// proves false); the caller then takes the one-thread road.

#include <optional>
#include <string_view>

#include "core/cell.hpp"
#include "core/range.hpp"
#include "platform/result.hpp"
#include "xlsb/error.hpp"

namespace lorvane::xlsb {

struct XlsbReader;

// The sheet's range, or none: take the one-thread road.  Every thread it
// starts has ended when it returns.
std::optional<Result<CellRange<CellData>, XlsbReadError>> read_sheet_on_threads(XlsbReader& reader,
                                                                                std::string_view name);

}  // namespace lorvane::xlsb
