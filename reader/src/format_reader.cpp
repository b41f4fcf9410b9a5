/*
 * Lets a format that implements only the pure virtual requests still answer sheet and table ones.
 */
#include "format_reader.hpp"

#include <utility>

namespace lorvane {

Result<SheetContent, WorkbookError> FormatReader::sheet(std::string_view name) {
    auto range = sheet_range(name);
    if (!range) return fail(std::move(range).error());
    return SheetContent{std::move(range).value(), std::nullopt};
}

// A format whose has_tables() returns true must override this and table_by_name together.
TableResult<std::vector<std::string>> FormatReader::load_tables() { return fail(TableError(TablesNotSupported{})); }

TableResult<TableRange> FormatReader::table_by_name(std::string_view) { return fail(TableError(TablesNotSupported{})); }

}  // namespace lorvane
