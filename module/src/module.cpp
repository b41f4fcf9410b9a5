// The extension module _python_lorvane: multi-phase initialisation with one
// execution slot.  The module keeps no state; its members are process-wide
// objects (created once, on first use) that the execution step adds in a
// fixed order, appending each name to __all__.

#include "binding/classes.hpp"
#include "binding/entry.hpp"
#include "binding/once.hpp"
#include "binding/python.hpp"
#include "binding/ref.hpp"
#include "platform/fault.hpp"
#include "types/errors.hpp"
#include "types/metadata.hpp"
#include "types/properties.hpp"
#include "types/sheet.hpp"
#include "types/table.hpp"
#include "types/workbook.hpp"

namespace lorvane::module {

namespace {

constinit py::InternedName all_name{"__all__"};
constinit py::InternedName name_name{"__name__"};

// A member of the module: a new reference, or nullptr with an exception set.
using MemberFactory = PyObject* (*)(PyObject* module);

template <class P>
PyObject* class_member(PyObject*) {
    PyObject* type = reinterpret_cast<PyObject*>(py::type_object<P>());
    return type != nullptr ? py::new_ref(type) : nullptr;
}

template <ExceptionKind K>
PyObject* exception_member(PyObject*) {
    return py::new_ref(exception_class(K));
}

// The module's members, in the order they are added.
const MemberFactory members[] = {
    new_load_workbook_function,
    class_member<Workbook>,
    class_member<Sheet>,
    class_member<SheetMetadata>,
    class_member<SheetTypeEnum>,
    class_member<SheetVisibleEnum>,
    class_member<Table>,
    class_member<WorkbookProperties>,
    exception_member<ExceptionKind::LorvaneError>,
    exception_member<ExceptionKind::PasswordError>,
    exception_member<ExceptionKind::WorksheetNotFound>,
    exception_member<ExceptionKind::XmlError>,
    exception_member<ExceptionKind::ZipError>,
    exception_member<ExceptionKind::TablesNotSupported>,
    exception_member<ExceptionKind::TablesNotLoaded>,
    exception_member<ExceptionKind::TableNotFound>,
    exception_member<ExceptionKind::WorkbookClosed>,
};

// The module's __all__, created empty when it has none.
PyObject* all_list(PyObject* module) {
    PyObject* key = all_name.get();
    if (key == nullptr) return nullptr;
    py::Ref all = py::Ref::steal(PyObject_GetAttr(module, key));
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return nullptr;
        PyErr_Clear();
        all = py::Ref::steal(PyList_New(0));
        if (!all || PyObject_SetAttr(module, key, all.get()) < 0) return nullptr;
    }
    if (!PyList_Check(all.get())) {
        PyErr_SetString(PyExc_TypeError, "`__all__` must be a list");
        return nullptr;
    }
    return all.release();
}

// Appends member.__name__ to __all__, then sets the attribute.
bool add_member(PyObject* module, PyObject* member) {
    PyObject* key = name_name.get();
    if (key == nullptr) return false;
    py::Ref name = py::Ref::steal(PyObject_GetAttr(member, key));
    if (!name) return false;
    py::Ref all = py::Ref::steal(all_list(module));
    if (!all) return false;
    if (PyList_Append(all.get(), name.get()) < 0)
        throw InternalFault("could not append __name__ to __all__");
    return PyObject_SetAttr(module, name.get(), member) == 0;
}

bool init_module(PyObject* module) {
    for (MemberFactory make : members) {
        py::Ref member = py::Ref::steal(make(module));
        if (!member || !add_member(module, member.get())) return false;
    }
    return true;
}

int module_exec(PyObject* module) {
    return py::call_guarded([&]() -> int {
        if (!PyModule_Check(module)) {
            PyErr_Format(PyExc_TypeError, "expected module, not %s", Py_TYPE(module)->tp_name);
            return -1;
        }
        return init_module(module) ? 0 : -1;
    });
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&module_exec)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_python_lorvane",
    "",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace lorvane::module

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__python_lorvane() {
    return PyModuleDef_Init(&lorvane::module::module_def);
}
