#pragma once
// The tables (list objects) of a workbook's worksheets: their metadata,
// read from each worksheet's relationships and table parts into
// XlsxReader::tables, and one table's data cells by name.

#include <string>
#include <string_view>
#include <vector>

#include "core/cell.hpp"
#include "core/range.hpp"
#include "core/tables.hpp"
#include "platform/result.hpp"
#include "xlsx/error.hpp"

namespace lorvane::xlsx {

struct XlsxReader;

// Reads the tables of every worksheet, in workbook order and, within a
// worksheet, in the order of its table relationships; tables whose part is
// missing are left out.  On success the list replaces reader.tables; on
// failure reader.tables is left as it was.
Result<void, XlsxReadError> load_table_metadata(XlsxReader& reader);

// The data cells of the first table named exactly `name`, cut from its
// sheet's range.  A table whose area holds no data rows (a ref with no more
// rows than its header and totals rows) gives the empty range.  Tables must
// have been loaded first: calling it before is a programming error
// (InternalFault).
Result<TableRange, XlsxReadError> table_by_name(XlsxReader& reader, std::string_view name);

}  // namespace lorvane::xlsx
