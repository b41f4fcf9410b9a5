#include "xlsb/sheet_range.hpp"

#include <optional>
#include <utility>

#include "core/range_builder.hpp"
#include "platform/log.hpp"
#include "xlsb/cells_reader.hpp"
#include "xlsb/reader.hpp"
#include "xlsb/sheet_threads.hpp"
#include "xlsb/records.hpp"

namespace lorvane::xlsb {

namespace {

// The fewest bytes of a sheet part that give a cell a value (a short
// boolean or error cell: type, length and a 5-byte body): a part of n bytes
// holds at most n / 7 cells.
constexpr std::uint64_t min_cell_bytes = 7;

}  // namespace

XlsbReadError range_build_error(const RangeError& error) {
    const char* text = error.kind == RangeErrorKind::OutOfMemory ? "Cannot allocate memory for the cell range"
                                                                 : "Cell range is too large to be held";
    return XlsbReadError(platform::IoError::other(text));
}

Result<CellRange<CellData>, XlsbReadError> sheet_range_by_name(XlsbReader& reader, std::string_view name) {
    if (auto threaded = read_sheet_on_threads(reader, name)) return std::move(*threaded);
    std::size_t index = 0;
    while (index < reader.sheets.size() && reader.sheets[index].name != name) ++index;
    if (index == reader.sheets.size()) return fail(XlsbReadError::WorksheetNotFound{std::string(name)});
    const XlsbSheetEntry& sheet = reader.sheets[index];

    RecordReader part = LV_TRY(open_xlsb_part(reader.zip, sheet.path, reader.part_names));
    if (reader.metadata.sheets[index].typ == SheetKind::ChartSheet) {
        platform::log_warn("lorvane::xlsb", "'{}' not a valid worksheet", sheet.name);
        return CellRange<CellData>();
    }
    const platform::ZipEntry* entry = reader.zip.find(resolve_part_name(reader.part_names, sheet.path));
    const std::uint64_t part_size = entry ? entry->uncompressed_size : 0;

    // Each cell is made owned as it is collected (a shared-string text then
    // holds its own reference to the table's string, never a copy), and the
    // builder writes the cells straight into the range when the declared
    // dimension holds them.
    std::optional<RangeBuilder<CellData>> builder;
    {
        XlsbCellReader cells = LV_TRY(
            open_xlsb_cell_reader(std::move(part), reader.strings, reader.formats, reader.is_1904));
        builder.emplace(cells.dimensions, part_size / min_cell_bytes + 1);

        const HeaderRowOption header = reader.header_row;
        const bool cut = header.kind() == HeaderRowOption::Kind::StartAtRow;
        std::optional<CellPosition> first;
        PositionedCell<CellDataRef> cell;
        while (LV_TRY(read_next_xlsb_cell(cells, cell))) {
            if (cut && cell.row < header.row()) continue;
            if (!first) first = CellPosition{cell.row, cell.column};
            builder->add(cell.row, cell.column, to_owned_cell_value(std::move(cell.value), reader.strings));
        }
        if (cut && first && first->row != header.row()) builder->set_leading_filler({header.row(), first->column});
    }
    auto range = std::move(*builder).finish();
    if (!range) return fail(range_build_error(range.error()));
    return std::move(range).value();
}

}  // namespace lorvane::xlsb
