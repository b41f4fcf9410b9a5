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

// The end of scan_reference for a reference of more than 6 letters or 9
// digits, whose numbers may not fit: its bytes are already checked.
RefScan scan_long_reference(const unsigned char* letters, const unsigned char* digits, const unsigned char* end,
                            bool count_column, std::uint32_t& row, std::uint32_t& column) noexcept;

// PERF NOTES: one pass over the bytes, no copy and no allocation; letters
// fold to upper case with one OR so a column costs a multiply and an add a
// letter.  Up to 6 letters and 9 digits the numbers fit in 32 bits, so the
// usual reference needs no test of its numbers; a longer one goes to
// scan_long_reference, which fails with an overflow (after every other
// fault) instead of wrapping.  count_column is false for row numbers, whose
// letters only skip.
template <bool count_column>
inline RefScan scan_reference(std::string_view text, std::uint32_t& row, std::uint32_t& column) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    const auto* const letters = p;
    std::uint32_t col = 0;
    for (; p < end && is_ascii_letter(*p); ++p)
        if constexpr (count_column) col = col * 26u + ((*p | 0x20u) - 'a' + 1u);
    if (p == end) return {RefFault::NoRow, 0};
    const auto* const digits = p;
    std::uint32_t r = 0;
    for (; p < end; ++p) {
        const unsigned digit = static_cast<unsigned>(*p) - '0';
        if (digit > 9) return {RefFault::NotAlphanumeric, *p};
        r = r * 10u + digit;
    }
    // Seven bytes or fewer hold at most 6 letters and 7 digits.
    if (text.size() > 7 && (end - digits > 9 || (count_column && digits - letters > 6))) [[unlikely]]
        return scan_long_reference(letters, digits, end, count_column, row, column);
    if (r == 0) return {RefFault::NoRow, 0};
    if (count_column && col == 0) return {RefFault::NoColumn, 0};
    row = r - 1;
    column = col - 1;
    return {};
}

XlsxReadError reference_error(RefScan scan);

}  // namespace detail

}  // namespace lorvane::xlsx
