#include "xlsx/cell_ref.hpp"

#include "platform/log.hpp"

namespace lorvane::xlsx {

namespace {

constexpr std::uint32_t max_sheet_rows = 1048576;
constexpr std::uint32_t max_sheet_columns = 16384;

}  // namespace

namespace detail {

XlsxReadError reference_error(RefScan scan) {
    switch (scan.fault) {
        case RefFault::NotAlphanumeric: return XlsxReadError(XlsxReadError::ExpectedAlphanumeric{scan.byte});
        case RefFault::NoColumn: return XlsxReadError(XlsxReadError::RangeWithoutColumn{});
        case RefFault::ColumnOverflow: return XlsxReadError(XlsxReadError::ColumnOverflow{});
        case RefFault::RowOverflow: return XlsxReadError(XlsxReadError::RowOverflow{});
        case RefFault::NoRow:
        case RefFault::None: break;
    }
    return XlsxReadError(XlsxReadError::RangeWithoutRow{});
}

}  // namespace detail

Result<CellPosition, XlsxReadError> parse_cell_position(std::string_view text) {
    CellPosition pos;
    const detail::RefScan scan = detail::scan_reference<true>(text, pos.row, pos.column);
    if (scan.fault != detail::RefFault::None) return fail(detail::reference_error(scan));
    return pos;
}

Result<std::uint32_t, XlsxReadError> parse_row_number(std::string_view text) {
    std::uint32_t row = 0, unused = 0;
    const detail::RefScan scan = detail::scan_reference<false>(text, row, unused);
    if (scan.fault != detail::RefFault::None) return fail(detail::reference_error(scan));
    return row;
}

Result<CellArea, XlsxReadError> parse_dimension_ref(std::string_view text) {
    CellArea area;
    std::size_t pieces = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = text.find(':', from);
        const std::string_view piece =
            text.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from);
        const CellPosition pos = LV_TRY(parse_cell_position(piece));
        if (pieces == 0) area.start = pos;
        if (pieces == 1) area.end = pos;
        ++pieces;
        if (colon == std::string_view::npos) break;
        from = colon + 1;
    }
    if (pieces == 1) {
        area.end = area.start;
        return area;
    }
    if (pieces > 2) return fail(XlsxReadError::TooManyRangeParts{pieces});
    const std::uint32_t rows = area.end.row - area.start.row;
    const std::uint32_t columns = area.end.column - area.start.column;
    if (rows > max_sheet_rows)
        platform::log_warn("lorvane::xlsx", "xlsx has more than maximum number of rows ({} > {})", rows,
                           max_sheet_rows);
    if (columns > max_sheet_columns)
        platform::log_warn("lorvane::xlsx", "xlsx has more than maximum number of columns ({} > {})",
                           columns, max_sheet_columns);
    return area;
}

}  // namespace lorvane::xlsx
