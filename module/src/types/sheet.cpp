#include "types/sheet.hpp"

#include <algorithm>
#include <utility>

#include "binding/args.hpp"
#include "binding/once.hpp"
#include "binding/ref.hpp"
#include "platform/text_format.hpp"

namespace lorvane::module {

namespace {

PyObject* position_tuple(CellPosition p) {
    return Py_BuildValue("(kk)", static_cast<unsigned long>(p.row), static_cast<unsigned long>(p.column));
}

// ---- LorvaneSheet ------------------------------------------------------

PyObject* sheet_name(const Sheet& self) { return py::str_from_utf8(self.name); }

// The index of the last row and column, not counts.
PyObject* sheet_total_height(const Sheet& self) {
    return PyLong_FromUnsignedLong(self.range->is_empty() ? 0 : self.range->end().row);
}
PyObject* sheet_total_width(const Sheet& self) {
    return PyLong_FromUnsignedLong(self.range->is_empty() ? 0 : self.range->end().column);
}

PyObject* sheet_merged_cell_ranges(const Sheet& self) {
    if (!self.merged_cell_ranges) return py::new_ref(Py_None);
    const auto& areas = *self.merged_cell_ranges;
    py::Ref list = py::Ref::steal(PyList_New(static_cast<Py_ssize_t>(areas.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        PyObject* item = Py_BuildValue("((kk)(kk))", static_cast<unsigned long>(areas[i].start.row),
                                       static_cast<unsigned long>(areas[i].start.column),
                                       static_cast<unsigned long>(areas[i].end.row),
                                       static_cast<unsigned long>(areas[i].end.column));
        if (item == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

PyObject* sheet_repr(const Sheet& self) {
    return py::str_from_utf8(platform::format("LorvaneSheet(name='{}')", self.name));
}

constexpr py::Signature to_python_signature{"LorvaneSheet.to_python", {"skip_empty_area", "nrows"}, 0};

PyObject* sheet_to_python(const Sheet& self, bool skip_empty_area, std::optional<std::uint32_t> nrows) {
    const CellRange<CellData>& range = *self.range;
    // 64 bits: a range ending on the last 32-bit row still has rows.
    const std::uint64_t n = nrows ? *nrows : range.is_empty() ? 0 : std::uint64_t{range.end().row} + 1;
    if (n == 0) return PyList_New(0);
    const CellPosition origin{0, 0};
    if (skip_empty_area || range.is_empty() || range.start() == origin) return range_rows(range, n);
    return rows_from_origin(range, n);
}

PyObject* sheet_iter_rows(const Sheet& self) { return py::create_instance<CellIterator>(self.range); }

PyGetSetDef sheet_getset[] = {
    py::getter_entry("name", &py::getter<Sheet, py::Access::Shared, sheet_name>, nullptr),
    py::getter_entry("height", &py::getter<Sheet, py::Access::Shared, height_of<Sheet>>, nullptr),
    py::getter_entry("width", &py::getter<Sheet, py::Access::Shared, width_of<Sheet>>, nullptr),
    py::getter_entry("total_height", &py::getter<Sheet, py::Access::Shared, sheet_total_height>, nullptr),
    py::getter_entry("total_width", &py::getter<Sheet, py::Access::Shared, sheet_total_width>, nullptr),
    py::getter_entry("start", &py::getter<Sheet, py::Access::Shared, start_of<Sheet>>, nullptr),
    py::getter_entry("end", &py::getter<Sheet, py::Access::Shared, end_of<Sheet>>, nullptr),
    py::getter_entry("merged_cell_ranges",
                     &py::getter<Sheet, py::Access::Shared, sheet_merged_cell_ranges>, nullptr),
    {},
};

PyMethodDef sheet_methods[] = {
    py::method_entry("to_python",
                     &py::method<Sheet, py::Access::Shared, to_python_signature, sheet_to_python,
                                 py::arg::Bool<true>, py::arg::OptionalU32>,
                     "to_python($self, skip_empty_area=True, nrows=None)\n--\n\n"),
    py::method_entry("iter_rows", &py::method_noargs<Sheet, py::Access::Shared, sheet_iter_rows>,
                     "iter_rows($self)\n--\n\n"),
    {},
};

PyType_Slot sheet_slots[] = {
    {Py_tp_dealloc, py::slot(&py::dealloc<Sheet>)},
    {Py_tp_getset, sheet_getset},
    {Py_tp_methods, sheet_methods},
    {Py_tp_repr, py::slot(&py::unary<Sheet, py::Access::Shared, sheet_repr>)},
    {0, nullptr},
};

PyType_Spec sheet_spec = py::type_spec<Sheet>("LorvaneSheet", sheet_slots);
constinit py::OnceObject sheet_type;

// ---- LorvaneCellIterator -------------------------------------------------

PyObject* iterator_iter(PyObject* self, CellIterator&) { return py::new_ref(self); }

// Rows of "" for the rows above the range, then the range's rows; no
// filling on the left, so every row has `width` entries.
PyObject* iterator_next(CellIterator& self) {
    if (self.range->is_empty()) return nullptr;
    if (self.position <= self.start_row) {
        ++self.position;
        if (self.position <= self.start_row) return self.converter.row_after(self.width, {});
    }
    if (self.remaining == 0) return nullptr;
    const std::size_t take = std::min<std::size_t>(self.width, self.remaining);
    const std::span<const CellData> cells = self.range->cells().subspan(self.next, take);
    // The iterator moves past the row even when its conversion fails.
    self.next += take;
    self.remaining -= take;
    return self.converter.row(cells);
}

PyType_Slot iterator_slots[] = {
    {Py_tp_dealloc, py::slot(&py::dealloc<CellIterator>)},
    {Py_tp_iter, py::slot(&py::unary<CellIterator, py::Access::Shared, iterator_iter>)},
    {Py_tp_iternext, py::slot(&py::unary<CellIterator, py::Access::Exclusive, iterator_next>)},
    {0, nullptr},
};

PyType_Spec iterator_spec = py::type_spec<CellIterator>("LorvaneCellIterator", iterator_slots);
constinit py::OnceObject iterator_type;

}  // namespace

CellIterator::CellIterator(SharedRange shared)
    : range(std::move(shared)), converter(CellConverter::per_iterator) {
    if (range->is_empty()) return;
    start_row = range->start().row;
    width = range->width();
    remaining = range->cells().size();
}

PyObject* new_sheet(std::string name, CellRange<CellData>&& range,
                    std::optional<std::vector<CellArea>>&& merged) {
    auto shared = std::make_shared<const CellRange<CellData>>(std::move(range));
    return py::create_instance<Sheet>(Sheet{std::move(name), std::move(shared), std::move(merged)});
}

PyObject* range_height(const CellRange<CellData>& range) { return PyLong_FromUnsignedLong(range.height()); }
PyObject* range_width(const CellRange<CellData>& range) { return PyLong_FromUnsignedLong(range.width()); }
PyObject* range_start(const CellRange<CellData>& range) {
    return range.is_empty() ? py::new_ref(Py_None) : position_tuple(range.start());
}
PyObject* range_end(const CellRange<CellData>& range) {
    return range.is_empty() ? py::new_ref(Py_None) : position_tuple(range.end());
}

namespace {

// PERF NOTES: every row is a new list, and lists are tracked by the cyclic
// garbage collector, whose collections, triggered by the allocations
// themselves, would traverse all rows made so far again and again (a third
// of the conversion time on a large sheet).  The rows hold only strs,
// numbers and dates, so no cycle can form while they are built: they stay
// untracked until the result is complete and are tracked again before any
// caller can see them.
// make_row(converter, index): the new row, or nullptr with an exception set.
template <class MakeRow>
PyObject* rows_of(std::uint64_t rows, std::size_t expected_cells, MakeRow&& make_row) {
    py::Ref out = py::Ref::steal(PyList_New(static_cast<Py_ssize_t>(rows)));
    if (!out) return nullptr;
    CellConverter converter(CellConverter::whole_conversion, expected_cells);
    std::uint64_t made = 0;
    // Tracks the rows made so far again, on every path out.
    struct Retrack {
        PyObject* list;
        const std::uint64_t& made;
        ~Retrack() {
            for (std::uint64_t r = 0; r < made; ++r) PyObject_GC_Track(PyList_GET_ITEM(list, static_cast<Py_ssize_t>(r)));
        }
    } retrack{out.get(), made};
    for (; made < rows; ++made) {
        PyObject* row = make_row(converter, made);
        if (row == nullptr) return nullptr;
        PyObject_GC_UnTrack(row);
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(made), row);
    }
    return out.release();
}

}  // namespace

PyObject* range_rows(const CellRange<CellData>& range, std::uint64_t max_rows) {
    const std::uint64_t rows = std::min<std::uint64_t>(max_rows, range.height());
    const std::span<const CellData> cells = range.cells();
    const std::size_t width = range.width();
    return rows_of(rows, static_cast<std::size_t>(std::min<std::uint64_t>(rows * width, cells.size())),
                   [&](CellConverter& converter, std::uint64_t r) {
                       return converter.row(cells.subspan(static_cast<std::size_t>(r) * width, width));
                   });
}

// The rows that sub_range(range, (0, 0), (last row, end column)) would give,
// built from the range itself: "" for the rows above it and before each of
// its rows.  PERF: no copy of the range (a cell and a text reference each)
// is made and dropped again.  A rectangle too large to be a range is a
// MemoryError, as the copy would be.
PyObject* rows_from_origin(const CellRange<CellData>& range, std::uint64_t max_rows) {
    const std::uint64_t rows = std::min<std::uint64_t>(max_rows, std::uint64_t{range.end().row} + 1);
    const std::uint64_t width = std::uint64_t{range.end().column} + 1;
    if (detail::area_cells(rows, width) > MAX_RANGE_CELLS) return PyErr_NoMemory();
    const CellPosition start = range.start();
    return rows_of(rows, range.cells().size(), [&](CellConverter& converter, std::uint64_t r) {
        if (r < start.row) return converter.row_after(static_cast<std::size_t>(width), {});
        return converter.row_after(start.column, range.row(static_cast<std::uint32_t>(r - start.row)));
    });
}

}  // namespace lorvane::module

namespace lorvane::py {

template <>
PyTypeObject* type_object<module::Sheet>() {
    return reinterpret_cast<PyTypeObject*>(module::sheet_type.get_or_init(
        [] { return create_type(module::sheet_spec, Construct::NotFromPython); }));
}

template <>
PyTypeObject* type_object<module::CellIterator>() {
    return reinterpret_cast<PyTypeObject*>(module::iterator_type.get_or_init(
        [] { return create_type(module::iterator_spec, Construct::NotFromPython); }));
}

}  // namespace lorvane::py
