/*
 * Turns cell references into zero-based positions and says why one cannot be read. The parse
 * functions run the inline scanner from the header, which hands references whose numbers may not
 * fit 32 bits to the 64-bit scan here; both write row and column only on success. A fault stays a
 * small code until reference_error builds the full error value from it. The area parser splits at
 * colons and sends each piece through the single-cell parser, so a corner obeys the same rules as
 * a lone cell.
 */
#include "xlsx/cell_ref.hpp"

#include "platform/log.hpp"

namespace lorvane::xlsx {

namespace {

constexpr std::uint32_t max_sheet_rows = 1048576;
constexpr std::uint32_t max_sheet_columns = 16384;

}  // namespace

namespace detail {

RefScan scan_long_reference(const unsigned char* letters, const unsigned char* digits, const unsigned char* end,
                            bool count_column, std::uint32_t& row, std::uint32_t& column) noexcept {
    // Leading zeros add nothing; past 10 significant digits, or 7 letters,
    // a number only grows further beyond 2^32.
    const unsigned char* p = digits;
    while (p < end && *p == '0') ++p;
    std::uint64_t r = 0;
    // Ten digits reach at most 9999999999, which 64 bits hold; a longer number becomes the limit
    // plus one, enough to trip the overflow test below.
    if (end - p > 10) r = max_reference_number + 1;
    else for (; p < end; ++p) r = r * 10u + (*p - '0');
    std::uint64_t col = 0;
    // Letters have no zero, so even eight A's make 8353082583, beyond 2^32, while seven make
    // 321272407 and still fit.
    if (digits - letters > 7) col = max_reference_number + 1;
    else for (p = letters; p < digits; ++p) col = col * 26u + ((*p | 0x20u) - 'a' + 1u);
    if (r == 0) return {RefFault::NoRow, 0};
    if (count_column && col == 0) return {RefFault::NoColumn, 0};
    if (count_column && col > max_reference_number) return {RefFault::ColumnOverflow, 0};
    if (r > max_reference_number) return {RefFault::RowOverflow, 0};
    row = static_cast<std::uint32_t>(r - 1);
    // Without count_column, col may be 0 or too large here, so the caller must ignore column.
    column = static_cast<std::uint32_t>(col - 1);
    return {};
}

XlsxReadError reference_error(RefScan scan) {
    switch (scan.fault) {
        case RefFault::NotAlphanumeric: return XlsxReadError(XlsxReadError::ExpectedAlphanumeric{scan.byte});
        case RefFault::NoColumn: return XlsxReadError(XlsxReadError::RangeWithoutColumn{});
        case RefFault::ColumnOverflow: return XlsxReadError(XlsxReadError::ColumnOverflow{});
        case RefFault::RowOverflow: return XlsxReadError(XlsxReadError::RowOverflow{});
        // None would also end as RangeWithoutRow, so callers test for it first.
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
        // An empty piece, as in "A1:", has no digits and fails here with RangeWithoutRow.
        const CellPosition pos = LV_TRY(parse_cell_position(piece));
        if (pieces == 0) area.start = pos;
        if (pieces == 1) area.end = pos;
        // Pieces past the second are still parsed and counted: "A1:B2:C3" reports 3, but a
        // malformed piece returns its own fault first.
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
