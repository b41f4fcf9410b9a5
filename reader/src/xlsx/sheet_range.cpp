#include "xlsx/sheet_range.hpp"

#include <optional>

#include "core/range_builder.hpp"

#include "opc/part_reader.hpp"
#include "platform/log.hpp"
#include "xlsx/cells_reader.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/sheet_threads.hpp"

namespace lorvane::xlsx {

namespace {

// The fewest bytes of sheet XML that give a cell a value ("<c><is/></c>"):
// a part of n bytes holds at most n / 12 cells that are kept.
constexpr std::uint64_t min_cell_bytes = 12;

}  // namespace

XlsxReadError range_build_error(const RangeError& error) {
    switch (error.kind) {
        case RangeErrorKind::TooManyCells:
            return XlsxReadError::Unexpected{"Cell range is too large to be held"};
        case RangeErrorKind::OutOfMemory:
            return XlsxReadError::Unexpected{"Cannot allocate memory for the cell range"};
    }
    return XlsxReadError::Unexpected{"Cell range is too large to be held"};
}

Result<platform::XmlReader, XlsxReadError> open_sheet_part(XlsxReader& reader, std::string_view name,
                                                           std::uint64_t* part_size) {
    for (const SheetPart& sheet : reader.sheets) {
        if (sheet.name != name) continue;
        auto opened = LV_TRY(opc::open_part_reader(reader.zip, sheet.path, reader.part_names));
        if (!opened) break;
        if (part_size) {
            const platform::ZipEntry* entry = reader.zip.find(resolve_part_name(reader.part_names, sheet.path));
            *part_size = entry ? entry->uncompressed_size : 0;
        }
        return std::move(*opened);
    }
    return fail(XlsxReadError::WorksheetNotFound{std::string(name)});
}

Result<CellRange<CellData>, XlsxReadError> sheet_range_by_name(XlsxReader& reader, std::string_view name) {
    if (auto threaded = read_sheet_on_threads(reader, name, false)) {
        if (!*threaded) return fail(std::move(*threaded).error());
        return std::move(threaded->value().range);
    }
    SheetPartRest rest;
    return read_sheet_range(reader, name, rest);
}

Result<CellRange<CellData>, XlsxReadError> read_sheet_range(XlsxReader& reader, std::string_view name,
                                                            SheetPartRest& rest) {
    std::uint64_t part_size = 0;
    auto opened = open_xlsx_cell_reader(LV_TRY(open_sheet_part(reader, name, &part_size)), reader.strings,
                                        reader.formats, reader.is_1904);
    if (!opened) {
        if (const auto* other = opened.error().get<XlsxReadError::ExpectedWorksheet>()) {
            platform::log_warn("lorvane::xlsx", "'{}' not a valid worksheet", other->name);
            return CellRange<CellData>();
        }
        return fail(std::move(opened).error());
    }
    // Each cell is made owned as it is collected (a shared-string text then
    // holds its own reference to the table's string, never a copy).  PERF:
    // that spares the range of borrowed values, a second range-sized block
    // of memory and a pass over it; the builder writes the cells straight
    // into the range when the declared dimension holds them.
    std::optional<RangeBuilder<CellData>> builder;
    {
        XlsxCellReader cell_reader = std::move(opened).value();
        builder.emplace(cell_reader.dimensions, part_size / min_cell_bytes + 1);

        const HeaderRowOption header = reader.header_row;
        const bool cut = header.kind() == HeaderRowOption::Kind::StartAtRow;
        std::optional<CellPosition> first;
        PositionedCell<CellDataRef> cell;
        while (LV_TRY(read_next_xlsx_cell(cell_reader, cell))) {
            if (cell.value.is_empty()) continue;
            if (cut && cell.row < header.row()) continue;
            if (!first) first = CellPosition{cell.row, cell.column};
            builder->add(cell.row, cell.column, to_owned_cell_value(std::move(cell.value), reader.strings));
        }
        if (cut && first && first->row != header.row()) builder->set_leading_filler({header.row(), first->column});
        rest.saw_merge_cells = cell_reader.saw_merge_cells;
        rest.xml.emplace(std::move(cell_reader.xml));
    }
    auto range = std::move(*builder).finish();
    if (!range) return fail(range_build_error(range.error()));
    return std::move(range).value();
}

}  // namespace lorvane::xlsx
