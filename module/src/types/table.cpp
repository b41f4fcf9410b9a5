/*
 * Presents one table to Python through getters, a to_python method and a repr. new_table moves the
 * names, column titles and cells into the payload, with the cells behind a shared pointer to a
 * const range. Size, corners and row conversion go through the range helpers shared with
 * LorvaneSheet, and results are built anew on each call.
 */
#include "types/table.hpp"

#include <utility>

#include "binding/once.hpp"
#include "binding/ref.hpp"
#include "platform/text_format.hpp"

namespace lorvane::module {

namespace {

PyObject* table_name(const Table& self) { return py::str_from_utf8(self.name); }
PyObject* table_sheet(const Table& self) { return py::str_from_utf8(self.sheet); }

PyObject* table_columns(const Table& self) {
    // The list starts with null slots, which its deallocation tolerates, so an early return may
    // drop it half filled.
    py::Ref list = py::Ref::steal(PyList_New(static_cast<Py_ssize_t>(self.columns.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < self.columns.size(); ++i) {
        PyObject* item = py::str_from_utf8(self.columns[i]);
        if (item == nullptr) return nullptr;
        // Steals the reference to item, so item must not be released here.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}


// Passing the full height means no row limit. Rows start at the range's own first row and column,
// without the padding a sheet can add.
PyObject* table_to_python(const Table& self) { return range_rows(*self.range, self.range->height()); }

PyObject* table_repr(const Table& self) {
    return py::str_from_utf8(platform::format("LorvaneTable(name='{}')", self.name));
}

PyGetSetDef table_getset[] = {
    py::getter_entry("name", &py::getter<Table, py::Access::Shared, table_name>, nullptr),
    py::getter_entry("sheet", &py::getter<Table, py::Access::Shared, table_sheet>, nullptr),
    py::getter_entry("columns", &py::getter<Table, py::Access::Shared, table_columns>, nullptr),
    py::getter_entry("height", &py::getter<Table, py::Access::Shared, height_of<Table>>, nullptr),
    py::getter_entry("width", &py::getter<Table, py::Access::Shared, width_of<Table>>, nullptr),
    py::getter_entry("start", &py::getter<Table, py::Access::Shared, start_of<Table>>, nullptr),
    py::getter_entry("end", &py::getter<Table, py::Access::Shared, end_of<Table>>, nullptr),
    {},
};

// CPython takes the text before the "--" line as the signature, so it must start with the method's
// name.
PyMethodDef table_methods[] = {
    py::method_entry("to_python", &py::method_noargs<Table, py::Access::Shared, table_to_python>,
                     "to_python($self)\n--\n\n"),
    {},
};

PyType_Slot table_slots[] = {
    {Py_tp_dealloc, py::slot(&py::dealloc<Table>)},
    {Py_tp_getset, table_getset},
    {Py_tp_methods, table_methods},
    {Py_tp_repr, py::slot(&py::unary<Table, py::Access::Shared, table_repr>)},
    {0, nullptr},
};

PyType_Spec table_spec = py::type_spec<Table>("LorvaneTable", table_slots);
constinit py::OnceObject table_type;

}  // namespace

PyObject* new_table(std::string name, std::string sheet, std::vector<std::string> columns,
                    CellRange<CellData>&& range) {
    // Const from here on, so every holder of the pointer can read the cells without one changing
    // them for another.
    auto shared = std::make_shared<const CellRange<CellData>>(std::move(range));
    return py::create_instance<Table>(Table{std::move(name), std::move(sheet), std::move(columns), std::move(shared)});
}

}  // namespace lorvane::module

namespace lorvane::py {

template <>
PyTypeObject* type_object<module::Table>() {
    // The class is created on the first call; later calls return the stored object.
    return reinterpret_cast<PyTypeObject*>(module::table_type.get_or_init(
        [] { return create_type(module::table_spec, Construct::NotFromPython); }));
}

}  // namespace lorvane::py
