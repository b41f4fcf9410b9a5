#include "binding/datetime.hpp"

#include "binding/once.hpp"

namespace lorvane::py {

namespace {

constinit OnceCell<const PyDateTime_CAPI*> api_cell;

// PERF: the table comes from the C module _datetime itself when it is
// there.  The usual import goes through the pure-Python module datetime,
// which defines every class again before replacing them with _datetime's
// (and imports operator and math on the way): a few milliseconds, most of
// a small workbook's read.  Both give the same table and the same types.
void* capsule_of_datetime_module() {
    PyObject* module = PyImport_ImportModule("_datetime");
    if (module != nullptr) {
        PyObject* capsule = PyObject_GetAttrString(module, "datetime_CAPI");
        Py_DECREF(module);
        if (capsule != nullptr) {
            void* api = PyCapsule_IsValid(capsule, PyDateTime_CAPSULE_NAME)
                            ? PyCapsule_GetPointer(capsule, PyDateTime_CAPSULE_NAME)
                            : nullptr;
            Py_DECREF(capsule);
            if (api != nullptr) return api;
        }
    }
    PyErr_Clear();
    return PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0);
}

}  // namespace

const PyDateTime_CAPI* datetime_api() {
    const auto* const* api = api_cell.get_or_init([]() -> std::optional<const PyDateTime_CAPI*> {
        void* capsule = capsule_of_datetime_module();
        if (capsule == nullptr) return std::nullopt;
        return static_cast<const PyDateTime_CAPI*>(capsule);
    });
    return api != nullptr ? *api : nullptr;
}

}  // namespace lorvane::py
