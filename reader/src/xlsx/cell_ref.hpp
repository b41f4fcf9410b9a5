#pragma once
// A1-style references of worksheet XML: one cell ("B3"), a row whose column
// letters may be absent ("7", "AB7"), and a one- or two-corner area
// ("A1:C10").  Positions are zero-based unsigned 32-bit numbers: a row or
// column number beyond them fails with RowOverflow or ColumnOverflow instead
// of wrapping onto another cell, and the range builder is what bounds the
// memory a far position may cost.

#include <cstdint>
#include <string_view>

#include "core/range.hpp"
#include "platform/result.hpp"
#include "xlsx/error.hpp"

namespace lorvane::xlsx {

// One cell reference, letters A to Z in either case, then digits.
Result<CellPosition, XlsxReadError> parse_cell_position(std::string_view text);

// The zero-based row of a reference; leading letters are skipped uncounted.
Result<std::uint32_t, XlsxReadError> parse_row_number(std::string_view text);

// A cell or a two-corner area, corners kept as written (not reordered).  An
// area taller than 1048576 rows or wider than 16384 columns is only warned
// about, under the target "lorvane::xlsx".
Result<CellArea, XlsxReadError> parse_dimension_ref(std::string_view text);

namespace detail {

// What went wrong in a reference, without building an error value: the cell
// reader parses one reference per cell and only a failure needs the
// XlsxReadError.
enum class RefFault : std::uint8_t { None, NotAlphanumeric, NoRow, NoColumn, ColumnOverflow, RowOverflow };

struct RefScan {
    RefFault fault = RefFault::None;
    unsigned char byte = 0;  // the offending byte of NotAlphanumeric
};

inline bool is_ascii_letter(unsigned char c) noexcept { return ((c | 0x20u) - 'a') < 26u; }

// The largest one-based row or column number: its zero-based position is
// the largest unsigned 32-bit number.
inline constexpr std::uint64_t max_reference_number = std::uint64_t{1} << 32;

// PERF NOTES: one pass over the bytes, no copy and no allocation; letters
// fold to upper case with one OR so a column costs a multiply and an add a
// letter.  The numbers stop growing once past max_reference_number (so 64
// bits never wrap), and an overflow is reported only after every other
// fault.  count_column is false for row numbers, whose letters only skip.
template <bool count_column>
inline RefScan scan_reference(std::string_view text, std::uint32_t& row, std::uint32_t& column) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    std::uint64_t col = 0;
    for (; p < end && is_ascii_letter(*p); ++p)
        if constexpr (count_column)
            if (col <= max_reference_number) col = col * 26u + ((*p | 0x20u) - 'a' + 1u);
    if (p == end) return {RefFault::NoRow, 0};
    std::uint64_t r = 0;
    for (; p < end; ++p) {
        const unsigned digit = static_cast<unsigned>(*p) - '0';
        if (digit > 9) return {RefFault::NotAlphanumeric, *p};
        if (r <= max_reference_number) r = r * 10u + digit;
    }
    if (r == 0) return {RefFault::NoRow, 0};
    if (count_column && col == 0) return {RefFault::NoColumn, 0};
    if (col > max_reference_number) return {RefFault::ColumnOverflow, 0};
    if (r > max_reference_number) return {RefFault::RowOverflow, 0};
    row = static_cast<std::uint32_t>(r - 1);
    column = static_cast<std::uint32_t>(col - 1);
    return {};
}

XlsxReadError reference_error(RefScan scan);

}  // namespace detail

}  // namespace lorvane::xlsx
