#include "xlsx/sheet_range.hpp"

#include <algorithm>
#include <vector>

#include "platform/log.hpp"
#include "xlsx/cells_reader.hpp"
#include "xlsx/part_reader.hpp"
#include "xlsx/reader.hpp"

namespace lorvane::xlsx {

namespace {

// Room reserved from the declared dimension at most: the dimension is the
// file's claim, so a huge or untrue one must not reserve memory before any
// cell has been seen.
constexpr std::uint64_t max_reserved_cells = 99999;

std::uint64_t declared_cells(const CellArea& area) noexcept {
    const std::uint32_t rows = area.end.row - area.start.row + 1;
    const std::uint32_t columns = area.end.column - area.start.column + 1;
    return std::uint64_t{rows} * columns;
}

// The fewest bytes of sheet XML that give a cell a value ("<c><is/></c>"):
// a part of n bytes holds at most n / 12 cells that are kept.
constexpr std::uint64_t min_cell_bytes = 12;

// The capacity of a full cell list.  PERF: a page of memory touched for the
// first time is dear, and doubling writes every cell again at each step.  A
// list that has grown past the reservation bound has shown that the sheet is
// large, so it then grows at once to the declared dimension, as far as the
// part's size can hold cells; otherwise it doubles.  Only capacity is taken:
// pages are touched as cells arrive.
std::size_t next_capacity(std::size_t capacity, std::uint64_t declared, std::uint64_t part_cells) {
    std::uint64_t target = std::max<std::uint64_t>(std::uint64_t{capacity} * 2, 64);
    if (capacity >= max_reserved_cells && declared > target) target = std::min(declared, part_cells);
    return static_cast<std::size_t>(std::max<std::uint64_t>(target, std::uint64_t{capacity} + 1));
}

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
        auto opened = LV_TRY(open_part_reader(reader.zip, sheet.path, reader.part_names));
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
    std::vector<PositionedCell<CellDataRef>> cells;
    {
        XlsxCellReader cell_reader = std::move(opened).value();
        const std::uint64_t declared = declared_cells(cell_reader.dimensions);
        if (declared >= 1 && declared <= max_reserved_cells) cells.reserve(declared);

        const HeaderRowOption header = reader.header_row;
        const bool cut = header.kind() == HeaderRowOption::Kind::StartAtRow;
        const std::uint64_t part_cells = part_size / min_cell_bytes + 1;
        while (auto cell = LV_TRY(next_xlsx_cell(cell_reader))) {
            if (cell->value.is_empty()) continue;
            if (cut && cell->row < header.row()) continue;
            if (cells.size() == cells.capacity())
                cells.reserve(next_capacity(cells.capacity(), declared, part_cells));
            cells.push_back(std::move(*cell));
        }
        if (cut && !cells.empty() && cells.front().row != header.row())
            cells.insert(cells.begin(), PositionedCell<CellDataRef>{CellDataRef(), header.row(),
                                                                    cells.front().column});
        // The part's reader (and its buffers) goes before the range is built.
    }
    auto borrowed = range_from_sparse(std::move(cells));
    if (!borrowed) return fail(range_build_error(borrowed.error()));
    auto owned = to_owned_range(std::move(borrowed).value());
    if (!owned) return fail(range_build_error(owned.error()));
    return std::move(owned).value();
}

}  // namespace lorvane::xlsx
