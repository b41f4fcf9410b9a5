#pragma once
// What one table's reading collects for one kind of content (the cell
// values, or the formula texts), and the dense range built from it.
//
// A table's rows and cells come with repeat counts: a row may stand for a
// million sheet rows and a cell for sixteen thousand columns.  Nothing here
// is sized by a repeat.  A cell element that holds something is kept once,
// as a run (its first column, its repeat, its value); a row is kept once
// with its count; empty cells are the gaps between runs, and consecutive
// empty rows are one entry.  So memory while reading follows the cell
// elements that hold something, and repeats are written out only into the
// final range, whose size is checked against the cell limit first.
//
// The range spans the rows from the first to the last that hold something,
// each written as often as it stands in the sheet, and the columns from the
// smallest first to the largest last non-empty column of those rows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/range.hpp"
#include "ods/error.hpp"
#include "platform/fault.hpp"
#include "platform/memory.hpp"
#include "platform/result.hpp"

namespace lorvane::ods {

// The most cells one table's range may hold.
inline constexpr std::uint64_t ODS_MAX_CELLS = 100000000;

namespace detail {

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}
constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept {
    return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

}  // namespace detail

// T: CellData (filler Empty) or SharedString (filler the empty text).  Only
// non-empty values are handed to add().
template <class T>
class TableChannel {
public:
    // Starts a row that stands for `count` sheet rows (0 past the row limit:
    // it still shapes the rectangle but is never written, so its values are
    // not kept).
    void begin_row(std::uint32_t count) noexcept {
        row_count_ = count;
        row_first_ = no_column;
        row_last_ = 0;
    }

    // `repeat` (at least 1) copies of a non-empty value from `column` on.
    void add(std::uint32_t column, std::uint32_t repeat, T&& value) {
        if (row_first_ == no_column) row_first_ = column;
        row_last_ = column + repeat - 1;
        if (row_count_ != 0 && !overflow_) runs_.push(Run{column, repeat, std::move(value)});
    }

    void end_row() {
        if (row_first_ == no_column) {
            if (!rows_.empty() && rows_.back().first == no_column)
                rows_.back().count += row_count_;  // the row limit keeps this below 2^21
            else
                rows_.push_back(Row{row_count_, no_column, 0, runs_.size()});
        } else {
            if (first_index_ == no_index) {
                first_index_ = rows_.size();
                first_sheet_row_ = sheet_rows_;
                min_column_ = row_first_;
                max_column_ = row_last_;
            }
            last_index_ = rows_.size();
            through_last_ = sheet_rows_ + row_count_;
            if (row_first_ < min_column_) min_column_ = row_first_;
            if (row_last_ > max_column_) max_column_ = row_last_;
            rows_.push_back(Row{row_count_, row_first_, row_last_, runs_.size()});
            // The rectangle only grows as rows come, so once it is past the
            // limit the range must fail: its values need not be kept.
            if (!overflow_ &&
                detail::saturating_mul(through_last_ - first_sheet_row_, width()) > ODS_MAX_CELLS) {
                overflow_ = true;
                runs_.clear();
            }
        }
        sheet_rows_ += row_count_;
    }

    // Appends the rows another channel read, the run of this table's rows
    // that comes next (read apart, on another thread), as if they had been
    // read here one by one: the same rows, runs and rectangle.  A channel
    // that went past the cell limit kept no runs, and this one, whose
    // rectangle holds its rows' rectangle, then goes past it too.
    void append(TableChannel&& later) {
        std::size_t run = 0;
        for (const Row& row : later.rows_) {
            begin_row(row.count);
            if (row.first != no_column) {
                row_first_ = row.first;
                row_last_ = row.last;
                if (row_count_ != 0 && !overflow_ && !later.overflow_)
                    for (; run < row.runs_end; ++run) runs_.push(std::move(later.runs_.at(run)));
            }
            run = row.runs_end;
            end_row();
        }
    }

    // Whether the range can be built: CellLimitExceeded with the cells asked
    // for when the rows are written out group by group (a run of empty
    // rows, then a row as often as it stands) and one more group would pass
    // the limit.  Called once the table has been read.
    Result<void, OdsReadError> check() {
        if (first_index_ == no_index) return platform::ok;
        const std::uint64_t width = this->width();
        std::uint64_t written = 0;
        std::uint64_t pending = 0;
        for (std::size_t k = first_index_; k <= last_index_; ++k) {
            const Row& row = rows_[k];
            if (row.first == no_column) {
                pending += row.count;
                continue;
            }
            for (const std::uint64_t rows : {pending, std::uint64_t{row.count}}) {
                const std::uint64_t requested = detail::saturating_add(detail::saturating_mul(rows, width), written);
                if (requested > ODS_MAX_CELLS)
                    return fail(OdsReadError::CellLimitExceeded{requested, ODS_MAX_CELLS});
                written = requested;
            }
            pending = 0;
        }
        if (overflow_) throw InternalFault("ods range past the cell limit was not refused");
        height_ = static_cast<std::uint32_t>(written / width);
        return platform::ok;
    }

    // The cells of the range build() makes, after check() passed: what a
    // request will allocate, known before it does.
    std::uint64_t built_cells() const noexcept {
        return first_index_ == no_index ? 0 : std::uint64_t{height_} * width();
    }

    // The dense range, after check() passed.  The runs stay: every call
    // builds a range of its own.
    CellRange<T> build() const {
        if (first_index_ == no_index || height_ == 0) return CellRange<T>();
        const std::size_t w = static_cast<std::size_t>(width());
        // PERF: the range is written once from end to end.
        std::vector<T> cells;
        cells.reserve(std::size_t{height_} * w);
        platform::advise_huge_pages(cells.data(), cells.capacity() * sizeof(T));
        cells.resize(std::size_t{height_} * w);
        std::size_t at = 0;   // first cell of the next sheet row
        std::size_t run = 0;  // the rows before the first hold nothing
        for (std::size_t k = first_index_; k <= last_index_; ++k) {
            const Row& row = rows_[k];
            if (row.first == no_column || row.count == 0) {
                at += std::size_t{row.count} * w;
                run = row.runs_end;
                continue;
            }
            T* const line = cells.data() + at;
            for (; run < row.runs_end; ++run) {
                const Run& r = runs_.at(run);
                T* const from = line + (r.column - min_column_);
                for (std::uint32_t i = 0; i < r.repeat; ++i) from[i] = r.value;
            }
            for (std::uint32_t copy = 1; copy < row.count; ++copy)
                std::copy(line, line + w, line + std::size_t{copy} * w);
            at += std::size_t{row.count} * w;
        }
        return CellRange<T>({first_sheet_row_, min_column_}, {first_sheet_row_ + height_ - 1, max_column_},
                            std::move(cells));
    }

private:
    static constexpr std::uint32_t no_column = UINT32_MAX;
    static constexpr std::size_t no_index = SIZE_MAX;

    struct Run {
        std::uint32_t column;
        std::uint32_t repeat;
        T value;
    };
    // One row element, or consecutive row elements with nothing in them
    // (first == no_column).  runs_end: the end of its runs in runs_.
    struct Row {
        std::uint32_t count;
        std::uint32_t first;
        std::uint32_t last;
        std::size_t runs_end;
    };

    // The runs in blocks that never move.  PERF: a growing vector would
    // copy them and touch twice the memory.
    class Runs {
    public:
        void push(Run&& run) {
            if (size_ % block_size == 0) {
                blocks_.emplace_back();
                blocks_.back().reserve(block_size);
            }
            blocks_.back().push_back(std::move(run));
            ++size_;
        }
        std::size_t size() const noexcept { return size_; }
        const Run& at(std::size_t i) const noexcept { return blocks_[i / block_size][i % block_size]; }
        Run& at(std::size_t i) noexcept { return blocks_[i / block_size][i % block_size]; }
        void clear() noexcept {
            std::vector<std::vector<Run>>().swap(blocks_);
            size_ = 0;
        }

    private:
        static constexpr std::size_t block_size = 65536;
        std::vector<std::vector<Run>> blocks_;
        std::size_t size_ = 0;
    };

    std::uint64_t width() const noexcept { return std::uint64_t{max_column_} - min_column_ + 1; }

    std::vector<Row> rows_;
    Runs runs_;
    // The row being read.
    std::uint32_t row_count_ = 0;
    std::uint32_t row_first_ = no_column;
    std::uint32_t row_last_ = 0;
    // The rectangle so far.  Sheet rows stay below 2^21 (the row limit).
    std::uint32_t sheet_rows_ = 0;
    std::uint32_t first_sheet_row_ = 0;
    std::uint32_t through_last_ = 0;
    std::uint32_t min_column_ = 0;
    std::uint32_t max_column_ = 0;
    std::uint32_t height_ = 0;  // sheet rows of the range, once checked
    std::size_t first_index_ = no_index;
    std::size_t last_index_ = 0;
    bool overflow_ = false;
};

}  // namespace lorvane::ods
