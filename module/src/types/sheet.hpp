#pragma once
// LorvaneSheet (one sheet's cells and merged regions, read once and then
// independent of its workbook) and LorvaneCellIterator (its rows one at a
// time), with the range helpers that LorvaneTable shares.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binding/classes.hpp"
#include "binding/python.hpp"
#include "core/cell.hpp"
#include "core/range.hpp"
#include "types/cell.hpp"

namespace lorvane::module {

// Immutable once read; shared by a sheet (or table) and its iterators.
using SharedRange = std::shared_ptr<const CellRange<CellData>>;

struct Sheet {
    std::string name;
    SharedRange range;
    // Present for xlsx and xls sheets, in the reader's order.
    std::optional<std::vector<CellArea>> merged_cell_ranges;
};

struct CellIterator {
    CellIterator(SharedRange shared);

    SharedRange range;
    std::uint32_t start_row = 0;
    std::uint32_t width = 0;
    std::uint32_t position = 0;  // __next__ calls made
    std::size_t next = 0;        // index of the next cell to yield
    std::size_t remaining = 0;   // cells not yet yielded
    // The caches of one conversion span the whole iteration.
    CellConverter converter;
};

// A new LorvaneSheet; nullptr with an exception set.
PyObject* new_sheet(std::string name, CellRange<CellData>&& range,
                    std::optional<std::vector<CellArea>>&& merged);

// ---- shared with LorvaneTable ----

// height / width: counts, 0 for a range without cells.
PyObject* range_height(const CellRange<CellData>& range);
PyObject* range_width(const CellRange<CellData>& range);
// (row, column) of a corner, or None for a range without cells.
PyObject* range_start(const CellRange<CellData>& range);
PyObject* range_end(const CellRange<CellData>& range);

// The same as property bodies of a payload with a `range`.
template <class P>
PyObject* height_of(const P& self) { return range_height(*self.range); }
template <class P>
PyObject* width_of(const P& self) { return range_width(*self.range); }
template <class P>
PyObject* start_of(const P& self) { return range_start(*self.range); }
template <class P>
PyObject* end_of(const P& self) { return range_end(*self.range); }
// Up to max_rows rows of the range, each a new list of converted cells.
PyObject* range_rows(const CellRange<CellData>& range, std::uint64_t max_rows);
// Up to max_rows rows counted from row 0 and column 0: "" above and left of
// the range (a range that has cells).
PyObject* rows_from_origin(const CellRange<CellData>& range, std::uint64_t max_rows);

}  // namespace lorvane::module

namespace lorvane::py {
template <>
PyTypeObject* type_object<module::Sheet>();
template <>
PyTypeObject* type_object<module::CellIterator>();
}  // namespace lorvane::py
