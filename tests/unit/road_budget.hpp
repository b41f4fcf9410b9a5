#pragma once
// Which sheets and tables of a workbook would make large ranges, found by
// each format's own cell reader before the format interface is walked.
//
// Ranges are dense: two cells far apart are a large range by design, and
// anything between a reader's range ceiling and a fuzzer's or a sweep's
// memory budget is legitimate memory use, not a finding.  So a walker
// skips the ranges whose rectangle holds more than `max_cells` cells, and
// finds them by reading the cells without building anything.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cfb.hpp"
#include "format_reader.hpp"
#include "format_road.hpp"
#include "ods/reader.hpp"
#include "opc/part_reader.hpp"
#include "platform/byte_source.hpp"
#include "platform/little_endian.hpp"
#include "xlsb/cells_reader.hpp"
#include "xlsb/reader.hpp"
#include "xlsx/cells_reader.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/tables.hpp"

namespace lorvane::testing {

namespace budget_detail {

// The bounding box of the cells seen so far.
struct Box {
    bool any = false;
    CellPosition lo, hi;

    void see(std::uint32_t row, std::uint32_t first, std::uint32_t last) {
        if (!any) {
            lo = {row, first};
            hi = {row, last};
            any = true;
        }
        lo = {std::min(lo.row, row), std::min(lo.column, first)};
        hi = {std::max(hi.row, row), std::max(hi.column, last)};
    }
    std::uint64_t cells() const {
        if (!any) return 0;
        return (std::uint64_t{hi.row} - lo.row + 1) * (std::uint64_t{hi.column} - lo.column + 1);
    }
};

inline std::uint64_t area_cells(const CellArea& a) {
    if (a.end.row < a.start.row || a.end.column < a.start.column) return 0;
    return (std::uint64_t{a.end.row} - a.start.row + 1) * (std::uint64_t{a.end.column} - a.start.column + 1);
}

inline std::unique_ptr<platform::ByteSource> memory(const std::vector<std::uint8_t>& bytes) {
    return std::make_unique<platform::MemorySource>(bytes);
}

// The cells of a sheet part's box, or more than max_cells once they pass it
// (0 when the part cannot be read to the end: the range then fails the same
// way without being built).
inline std::uint64_t xlsx_part_cells(xlsx::XlsxReader& reader, const std::string& path, std::uint64_t max_cells) {
    auto opened = opc::open_part_reader(reader.zip, path, reader.part_names);
    if (!opened || !opened.value()) return 0;
    auto cells = xlsx::open_xlsx_cell_reader(std::move(*opened.value()), reader.strings, reader.formats, false);
    if (!cells) return 0;
    Box box;
    PositionedCell<CellDataRef> cell;
    for (;;) {
        auto more = xlsx::read_next_xlsx_cell(cells.value(), cell);
        if (!more) return 0;
        if (!more.value()) return box.cells();
        if (cell.value.is_empty()) continue;
        box.see(cell.row, cell.column, cell.column);
        if (box.cells() > max_cells) return box.cells();
    }
}

// Whether the cells of a sheet part span more than max_cells.
inline bool xlsx_part_is_large(xlsx::XlsxReader& reader, const std::string& path, std::uint64_t max_cells) {
    return xlsx_part_cells(reader, path, max_cells) > max_cells;
}

inline std::uint64_t xlsb_part_cells(xlsb::XlsbReader& reader, const std::string& path, std::uint64_t max_cells) {
    auto part = xlsb::open_xlsb_part(reader.zip, path, reader.part_names);
    if (!part) return 0;
    auto cells = xlsb::open_xlsb_cell_reader(std::move(part).value(), reader.strings, reader.formats, reader.is_1904);
    if (!cells) return 0;
    Box box;
    PositionedCell<CellDataRef> cell;
    for (;;) {
        auto more = xlsb::read_next_xlsb_cell(cells.value(), cell);
        if (!more) return 0;
        if (!more.value()) return box.cells();
        box.see(cell.row, cell.column, cell.column);
        if (box.cells() > max_cells) return box.cells();
    }
}

inline bool xlsb_part_is_large(xlsb::XlsbReader& reader, const std::string& path, std::uint64_t max_cells) {
    return xlsb_part_cells(reader, path, max_cells) > max_cells;
}

}  // namespace budget_detail

// xls: the reader builds every sheet's range at open, so the question is
// whether the input may be opened at all.  Every cell record of the
// workbook stream must lie in one modest rectangle (true when there is no
// stream to read: the open then fails without building anything).
inline bool xls_cells_fit(const std::vector<std::uint8_t>& bytes, std::uint64_t max_cells) {
    platform::MemorySource source(bytes);
    auto cfb = open_compound_file(source, bytes.size());
    if (!cfb) return true;
    auto stream = read_cfb_stream(cfb.value(), "Workbook", source);
    if (!stream) stream = read_cfb_stream(cfb.value(), "Book", source);
    if (!stream) return true;
    const std::vector<std::uint8_t>& s = stream.value();
    budget_detail::Box box;
    for (std::size_t at = 0; at + 4 <= s.size();) {
        const std::uint16_t type = platform::le16(&s[at]);
        const std::size_t length = platform::le16(&s[at + 2]);
        const std::uint8_t* body = &s[at + 4];
        if (at + 4 + length > s.size()) break;
        switch (type) {
            // The records the sheet reader places one cell by (formula,
            // number, rk, label sst, label, rich label, bool/error).
            case 0x0006: case 0x0203: case 0x027E: case 0x00FD: case 0x0204: case 0x00D6: case 0x0205:
                if (length >= 4) box.see(platform::le16(body), platform::le16(body + 2), platform::le16(body + 2));
                break;
            // mulrk: a run of cells in one row, the last column at the end.
            case 0x00BD:
                if (length >= 6) {
                    const std::uint32_t first = platform::le16(body + 2);
                    const std::uint32_t count =
                        static_cast<std::uint16_t>(platform::le16(body + length - 2) - first + 1);
                    if (count) box.see(platform::le16(body), first, first + count - 1);
                }
                break;
            default: break;
        }
        at += 4 + length;
    }
    return box.cells() <= max_cells;
}

inline RoadBudget xlsx_budget(const std::vector<std::uint8_t>& bytes, std::uint64_t max_cells) {
    RoadBudget budget;
    auto opened = xlsx::open_xlsx(budget_detail::memory(bytes));
    if (!opened) return budget;
    xlsx::XlsxReader& r = opened.value();
    // The budget holds for all the sheets together: many sheet entries may
    // name one part, and each would build its range again.
    std::uint64_t left = max_cells;
    for (const xlsx::SheetPart& sheet : r.sheets) {
        const std::uint64_t cells = budget_detail::xlsx_part_cells(r, sheet.path, left);
        if (cells > left) budget.large_sheets.insert(sheet.name);
        else left -= cells;
    }
    if (!xlsx::load_table_metadata(r)) return budget;
    for (const TableMetadata& t : *r.tables)
        if (budget_detail::area_cells(t.dimensions) > max_cells || budget.large_sheets.contains(t.sheet_name))
            budget.large_tables.insert(t.name);
    return budget;
}

inline RoadBudget xlsb_budget(const std::vector<std::uint8_t>& bytes, std::uint64_t max_cells) {
    RoadBudget budget;
    auto opened = xlsb::open_xlsb(budget_detail::memory(bytes));
    if (!opened) return budget;
    std::uint64_t left = max_cells;  // for all the sheets together, as for xlsx
    for (const xlsb::XlsbSheetEntry& sheet : opened->sheets) {
        const std::uint64_t cells = budget_detail::xlsb_part_cells(opened.value(), sheet.path, left);
        if (cells > left) budget.large_sheets.insert(sheet.name);
        else left -= cells;
    }
    return budget;
}

inline RoadBudget ods_budget(const std::vector<std::uint8_t>& bytes, std::uint64_t max_cells) {
    RoadBudget budget;
    auto opened = ods::open_ods(budget_detail::memory(bytes));
    if (!opened) return budget;
    for (const auto& [name, sheet] : opened->sheets)
        if (sheet.values.built_cells() > max_cells) budget.large_sheets.insert(name);
    return budget;
}

// The budget of the bytes read as the given format; none when they must
// not be opened as that format at all.
inline std::optional<RoadBudget> budget_for(WorkbookFormat format, const std::vector<std::uint8_t>& bytes,
                                            std::uint64_t max_cells) {
    switch (format) {
        case WorkbookFormat::Xls:
            if (!xls_cells_fit(bytes, max_cells)) return std::nullopt;
            return RoadBudget{};
        case WorkbookFormat::Xlsx: return xlsx_budget(bytes, max_cells);
        case WorkbookFormat::Xlsb: return xlsb_budget(bytes, max_cells);
        case WorkbookFormat::Ods: return ods_budget(bytes, max_cells);
    }
    return RoadBudget{};
}

}  // namespace lorvane::testing
