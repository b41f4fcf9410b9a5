#pragma once
// Dense cell ranges: a sheet's cells as one rectangle, row by row, with the
// positions no cell occupies holding the value type's filler (its default
// value: Empty for cell values, the empty text for formula text).
//
// The cell readers produce sparse lists of positioned cells whose positions
// come straight from the file, so the rectangle they span can be absurd (one
// cell at A1 and one at XFD1048576, or positions wrapped modulo 2^32).  Every
// range is therefore sized in 64 bits and checked against MAX_RANGE_CELLS
// before anything is allocated, and a failed allocation is an error value.

#include <algorithm>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/fault.hpp"
#include "platform/result.hpp"

namespace lorvane {

// A zero-based (row, column) position.
struct CellPosition {
    std::uint32_t row = 0;
    std::uint32_t column = 0;

    friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

// A rectangle without cells (merged regions, sheet dimensions, table
// areas); both corners inclusive.
struct CellArea {
    CellPosition start;
    CellPosition end;

    friend bool operator==(const CellArea&, const CellArea&) = default;
};

// One value with its zero-based position.
template <class T>
struct PositionedCell {
    T value;
    std::uint32_t row = 0;
    std::uint32_t column = 0;
};

// The most cells one range may hold: 2^28 (268,435,456), 4 GiB of 16-byte
// cells.  That holds every full sheet of 256 columns (1,048,576 rows) and
// every sheet of all 16,384 columns up to 16,384 rows, far beyond what a
// Python caller can turn into objects.  The ceiling is lower than what the
// allocator might grant on purpose: on an overcommitting system a larger
// request can succeed and the process then be killed while the filler is
// written, which no caller can catch.
inline constexpr std::uint64_t MAX_RANGE_CELLS = std::uint64_t{1} << 28;

enum class RangeErrorKind : std::uint8_t {
    TooManyCells,  // the rectangle exceeds MAX_RANGE_CELLS
    OutOfMemory,   // the allocator refused the cells
};

struct RangeError {
    RangeErrorKind kind = RangeErrorKind::TooManyCells;
    // Cells the rectangle would hold (saturated at 2^64 - 1).
    std::uint64_t requested_cells = 0;

    std::string message() const;

    friend bool operator==(const RangeError&, const RangeError&) = default;
};

namespace detail {

// rows x columns, saturating at 2^64 - 1 (a 2^32 x 2^32 rectangle of wrapped
// positions would overflow 64 bits).
constexpr std::uint64_t area_cells(std::uint64_t rows, std::uint64_t columns) noexcept {
    if (rows != 0 && columns > UINT64_MAX / rows) return UINT64_MAX;
    return rows * columns;
}

// Makes `count` filler cells after checking the ceiling; the only place a
// range's cells are allocated.
template <class T>
Result<std::vector<T>, RangeError> allocate_cells(std::uint64_t count) {
    if (count > MAX_RANGE_CELLS) return fail(RangeError{RangeErrorKind::TooManyCells, count});
    try {
        return std::vector<T>(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return fail(RangeError{RangeErrorKind::OutOfMemory, count});
    }
}

}  // namespace detail

template <class T>
class CellRange {
public:
    // The empty range: no cells, both corners (0, 0).
    CellRange() = default;

    // Adopts cells laid out row by row for the rectangle start..end.  The
    // count must match the rectangle (an InternalFault otherwise); an empty
    // vector gives the empty range whatever the corners.
    CellRange(CellPosition start, CellPosition end, std::vector<T> cells)
        : cells_(std::move(cells)) {
        if (cells_.empty()) return;
        if (end.row < start.row || end.column < start.column ||
            detail::area_cells(std::uint64_t{end.row} - start.row + 1,
                               std::uint64_t{end.column} - start.column + 1) != cells_.size())
            throw InternalFault("cell count does not match the range bounds");
        start_ = start;
        end_ = end;
    }

    bool is_empty() const noexcept { return cells_.empty(); }
    CellPosition start() const noexcept { return start_; }
    CellPosition end() const noexcept { return end_; }
    std::uint32_t width() const noexcept {
        return is_empty() ? 0 : end_.column - start_.column + 1;
    }
    std::uint32_t height() const noexcept { return is_empty() ? 0 : end_.row - start_.row + 1; }

    // Row-major, width() x height() cells.
    std::span<const T> cells() const noexcept { return cells_; }
    std::span<T> cells() noexcept { return cells_; }
    std::vector<T> take_cells() && noexcept { return std::move(cells_); }

    // One row of the range, by its index from the range's first row.
    std::span<const T> row(std::uint32_t index) const {
        if (index >= height()) throw InternalFault("range row out of bounds");
        return std::span<const T>(cells_).subspan(std::size_t{index} * width(), width());
    }

    // The cell at an absolute position, or null outside the range.
    const T* get(CellPosition pos) const noexcept {
        if (is_empty() || pos.row < start_.row || pos.row > end_.row ||
            pos.column < start_.column || pos.column > end_.column)
            return nullptr;
        return &cells_[std::size_t{pos.row - start_.row} * width() + (pos.column - start_.column)];
    }

private:
    std::vector<T> cells_;
    CellPosition start_;
    CellPosition end_;
};

// The dense range over a sparse list of cells, spanning their bounding box;
// a later cell at an occupied position replaces the earlier one.
template <class T>
Result<CellRange<T>, RangeError> range_from_sparse(std::vector<PositionedCell<T>> cells) {
    if (cells.empty()) return CellRange<T>();
    CellPosition lo{cells.front().row, cells.front().column};
    CellPosition hi = lo;
    for (const auto& c : cells) {
        lo.row = std::min(lo.row, c.row);
        hi.row = std::max(hi.row, c.row);
        lo.column = std::min(lo.column, c.column);
        hi.column = std::max(hi.column, c.column);
    }
    const std::uint64_t width = std::uint64_t{hi.column} - lo.column + 1;
    const std::uint64_t height = std::uint64_t{hi.row} - lo.row + 1;
    auto dense = LV_TRY(detail::allocate_cells<T>(detail::area_cells(height, width)));
    for (auto& c : cells)
        dense[(std::uint64_t{c.row} - lo.row) * width + (c.column - lo.column)] = std::move(c.value);
    return CellRange<T>(lo, hi, std::move(dense));
}

// The rectangle start..end cut from a source range, which may lie partly or
// wholly outside it; positions the source does not cover hold the filler.
// Bounds with end before start are a caller's bug (InternalFault "invalid
// range bounds"); a rectangle too large to hold is an error value.
template <class T>
Result<CellRange<T>, RangeError> sub_range(const CellRange<T>& source, CellPosition start,
                                           CellPosition end) {
    if (end.row < start.row || end.column < start.column)
        throw InternalFault("invalid range bounds");
    const std::uint64_t width = std::uint64_t{end.column} - start.column + 1;
    const std::uint64_t height = std::uint64_t{end.row} - start.row + 1;
    auto out = LV_TRY(detail::allocate_cells<T>(detail::area_cells(height, width)));
    if (!source.is_empty()) {
        const std::uint32_t row_first = std::max(start.row, source.start().row);
        const std::uint32_t row_last = std::min(end.row, source.end().row);
        const std::uint32_t col_first = std::max(start.column, source.start().column);
        const std::uint32_t col_last = std::min(end.column, source.end().column);
        if (row_first <= row_last && col_first <= col_last) {
            const std::size_t count = std::size_t{col_last} - col_first + 1;
            for (std::uint64_t r = row_first; r <= row_last; ++r) {
                auto from = source.row(static_cast<std::uint32_t>(r - source.start().row))
                                .subspan(col_first - source.start().column, count);
                std::copy(from.begin(), from.end(),
                          out.begin() + static_cast<std::ptrdiff_t>((r - start.row) * width +
                                                                    (col_first - start.column)));
            }
        }
    }
    return CellRange<T>(start, end, std::move(out));
}

}  // namespace lorvane
