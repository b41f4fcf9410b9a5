#pragma once
// RangeBuilder: the range that range_from_sparse gives for a sequence of
// positioned cells, built as the cells arrive.
//
// PERF NOTES: a large sheet's cells are most of the memory a read touches,
// and memory touched for the first time costs a page fault per page.  A
// sparse list of positioned cells followed by the dense range touches both
// (24 + 16 bytes a cell) and copies every cell once more.  When the reader
// knows where the cells are claimed to lie (a sheet's declared dimension)
// and that claim is plausible, the builder writes each cell straight into
// its place in a dense rectangle instead: only capacity is reserved up
// front, rows are filled as cells arrive, and the block is offered huge
// pages.  The claim is only trusted as far as the cells agree with it: the
// first cell outside the rectangle, or one whose row would fill far more of
// the rectangle than the cells' own box spans (a single cell at the bottom
// of a claimed million rows), turns the builder back into the sparse list,
// with what it had so far, so a false claim changes nothing but speed.
// Memory then follows the cells: the untouched reservation costs nothing
// resident, and a range kept in a block much larger than it is moved to
// one of its own size.

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "core/range.hpp"
#include "platform/memory.hpp"
#include "platform/result.hpp"

namespace lorvane {

template <class T>
class RangeBuilder {
public:
    // expected: the rectangle the cells are claimed to lie in, or none.
    // max_cells: the most cells the input can hold (what a claim is checked
    // against, and the most the sparse list reserves at once).
    RangeBuilder(std::optional<CellArea> expected, std::uint64_t max_cells) : max_cells_(max_cells) {
        if (expected) {
            declared_ = declared_cells(*expected);
            try_dense(*expected);
        }
        if (!dense_ && declared_ >= 1 && declared_ <= max_reserved_cells) sparse_.reserve(declared_);
    }

    // Whether the cells go straight into the dense rectangle (for tests).
    bool is_dense() const noexcept { return dense_; }

    // One cell; a later cell at the same position replaces the earlier one.
    void add(std::uint32_t row, std::uint32_t column, T&& value) {
        if (dense_) {
            const std::uint32_t r = row - top_;
            const std::uint32_t c = column - left_;
            if (r < height_ && c < width_) {
                const std::size_t index = std::size_t{r} * width_ + c;
                if (index < cells_.size() || fill_rows_through(r, {row, column})) {
                    cells_[index] = std::move(value);
                    extend({row, column});
                    return;
                }
            }
            to_sparse();
        }
        if (sparse_.size() == sparse_.capacity()) grow();
        sparse_.push_back({std::move(value), row, column});
    }

    // A filler cell before every other cell: it widens the range to its
    // position (once there is any other cell) and holds the filler unless a
    // cell is added at its position.
    void set_leading_filler(CellPosition position) noexcept { leading_ = position; }

    // The range, as range_from_sparse gives it for the cells in the order
    // they were added (the leading filler first).
    Result<CellRange<T>, RangeError> finish() && {
        if (!dense_) {
            if (leading_ && !sparse_.empty())
                sparse_.insert(sparse_.begin(), PositionedCell<T>{T(), leading_->row, leading_->column});
            return range_from_sparse(std::move(sparse_));
        }
        if (!any_) return CellRange<T>();
        if (leading_) extend(*leading_);
        const CellPosition filled_end{top_ + static_cast<std::uint32_t>(cells_.size() / width_ - 1),
                                      left_ + width_ - 1};
        if (lo_ == CellPosition{top_, left_} && hi_ == filled_end) {
            if (cells_.capacity() - cells_.size() > cells_.size() + slack_cells) cells_.shrink_to_fit();
            return CellRange<T>(lo_, hi_, std::move(cells_));
        }
        if (lo_.row < top_ || lo_.column < left_) {
            // Only a leading filler outside the rectangle gets here.
            const CellRange<T> filled({top_, left_}, filled_end, std::move(cells_));
            return sub_range(filled, lo_, hi_);
        }
        // The cells' box inside the rectangle: each row moves to its place,
        // which never lies after where it is now.
        const std::size_t box_width = std::size_t{hi_.column} - lo_.column + 1;
        const std::size_t filled = cells_.size();
        std::size_t to = 0;
        for (std::uint32_t r = lo_.row; r <= hi_.row; ++r) {
            std::size_t from = std::size_t{r - top_} * width_ + (lo_.column - left_);
            for (std::size_t c = 0; c < box_width; ++c, ++to, ++from)
                if (to != from) cells_[to] = std::move(cells_[from]);
        }
        cells_.resize(to);
        // The rows filled beyond the box stay resident in the block.
        if (filled - to > to / 4 + slack_cells || cells_.capacity() - to > to + slack_cells) cells_.shrink_to_fit();
        return CellRange<T>(lo_, hi_, std::move(cells_));
    }

private:
    // Room reserved from a claim at most while cells are listed: a claim
    // must not reserve memory before the cells have shown it to be true.
    static constexpr std::uint64_t max_reserved_cells = 99999;
    // The rectangle's rows are filled as far as at most fill_factor times
    // the cells' box, plus this many cells; a block holding a range is
    // shrunk when more than about this many of its cells lie unused.
    static constexpr std::uint64_t fill_factor = 4;
    static constexpr std::uint64_t slack_cells = std::uint64_t{1} << 16;

    static std::uint64_t declared_cells(const CellArea& area) noexcept {
        const std::uint32_t rows = area.end.row - area.start.row + 1;
        const std::uint32_t columns = area.end.column - area.start.column + 1;
        return std::uint64_t{rows} * columns;
    }

    void try_dense(const CellArea& area) {
        if (area.end.row < area.start.row || area.end.column < area.start.column) return;
        const std::uint64_t rows = std::uint64_t{area.end.row} - area.start.row + 1;
        const std::uint64_t columns = std::uint64_t{area.end.column} - area.start.column + 1;
        const std::uint64_t cells = detail::area_cells(rows, columns);
        if (cells > max_cells_ || cells > MAX_RANGE_CELLS) return;
        try {
            cells_.reserve(static_cast<std::size_t>(cells));
        } catch (const std::bad_alloc&) {
            return;
        }
        platform::advise_huge_pages(cells_.data(), cells_.capacity() * sizeof(T));
        top_ = area.start.row;
        left_ = area.start.column;
        height_ = static_cast<std::uint32_t>(rows);
        width_ = static_cast<std::uint32_t>(columns);
        dense_ = true;
    }

    // Fills the rectangle's rows through row index r (from its top) for a
    // cell at p, unless that would fill far more than the cells' box with p
    // spans: false then, and nothing changes.
    // PERF: the box is measured again only when the rows would pass the
    // limit its last measure allowed, which the rows of a sheet whose cells
    // fill its claim do a few times in all, not once a row.
    bool fill_rows_through(std::uint32_t r, CellPosition p) {
        const std::uint64_t filled = (std::uint64_t{r} + 1) * width_;
        if (filled > fill_limit_) {
            CellPosition lo = any_ ? lo_ : p, hi = any_ ? hi_ : p;
            lo.row = std::min(lo.row, p.row);
            lo.column = std::min(lo.column, p.column);
            hi.row = std::max(hi.row, p.row);
            hi.column = std::max(hi.column, p.column);
            const std::uint64_t box =
                (std::uint64_t{hi.row} - lo.row + 1) * (std::uint64_t{hi.column} - lo.column + 1);
            fill_limit_ = fill_factor * box + slack_cells;
            if (filled > fill_limit_) return false;
        }
        cells_.resize(static_cast<std::size_t>(filled));
        return true;
    }

    void extend(CellPosition p) noexcept {
        if (!any_) {
            lo_ = hi_ = p;
            any_ = true;
            return;
        }
        lo_.row = std::min(lo_.row, p.row);
        lo_.column = std::min(lo_.column, p.column);
        hi_.row = std::max(hi_.row, p.row);
        hi_.column = std::max(hi_.column, p.column);
    }

    // The cells so far as a list that gives the same range: two fillers at
    // the corners of their box first (a cell whose value is the filler still
    // widened the range), then every cell that holds a value.
    void to_sparse() {
        std::vector<T> dense = std::move(cells_);
        cells_ = {};
        dense_ = false;
        if (!any_) return;
        sparse_.push_back({T(), lo_.row, lo_.column});
        sparse_.push_back({T(), hi_.row, hi_.column});
        for (std::size_t i = 0; i < dense.size(); ++i) {
            if (dense[i] == T()) continue;
            if (sparse_.size() == sparse_.capacity()) grow();
            sparse_.push_back({std::move(dense[i]), top_ + static_cast<std::uint32_t>(i / width_),
                               left_ + static_cast<std::uint32_t>(i % width_)});
        }
    }

    // Makes room in a full list.  PERF: doubling writes every cell again at
    // each step, so a list that has grown past the reservation bound (and so
    // shown that the input is large) grows at once to the claimed size, as
    // far as the input can hold cells; otherwise it doubles.  Only capacity
    // is taken; a hint that the allocator refuses is no failure.
    void grow() {
        const std::uint64_t capacity = sparse_.capacity();
        const std::uint64_t doubled = std::max<std::uint64_t>(capacity * 2, 64);
        std::uint64_t target = doubled;
        if (capacity >= max_reserved_cells)
            target = std::max(target, std::min({declared_, max_cells_, MAX_RANGE_CELLS}));
        try {
            sparse_.reserve(static_cast<std::size_t>(target));
        } catch (const std::bad_alloc&) {
            sparse_.reserve(static_cast<std::size_t>(doubled));
        }
    }

    std::uint64_t max_cells_;
    std::uint64_t declared_ = 0;
    std::optional<CellPosition> leading_;

    std::vector<PositionedCell<T>> sparse_;

    bool dense_ = false;
    std::vector<T> cells_;  // row-major over the claimed columns, rows added as cells arrive
    std::uint32_t top_ = 0, left_ = 0, height_ = 0, width_ = 0;
    std::uint64_t fill_limit_ = slack_cells;  // rows may be filled this far without measuring the box
    bool any_ = false;  // a cell was added in dense mode; lo_/hi_ hold their box
    CellPosition lo_, hi_;
};

}  // namespace lorvane
