/*
 * Fallback answers for formats that have only cells to offer, built on the virtual sheet_range.
 */
#include "format.hpp"

namespace lorvane {

Result<SheetContent, WorkbookError> FormatReader::sheet(std::string_view name) {
    // LV_TRY returns a failed read's error before any content exists.
    SheetContent content{LV_TRY(sheet_range(name)), std::nullopt};
    return content;
}

TableResult<std::vector<std::string>> FormatReader::load_tables() { return fail(TableError(TablesNotSupported{})); }

TableResult<TableRange> FormatReader::table_by_name(std::string_view) { return fail(TableError(TablesNotSupported{})); }

}  // namespace lorvane
