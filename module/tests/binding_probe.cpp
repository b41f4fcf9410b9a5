// _lorvane_probe: a test-only extension that exposes the binding layer's
// pieces which the module's classes do not reach yet (every converter, a
// borrow held while the lock is released, the file adapter, the turning of
// C++ exceptions into Python ones).  Built by scripts/test.sh, never
// installed.  Its exception classes are its own copies of the module's
// (same names, other objects).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <thread>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "binding/args.hpp"
#include "binding/classes.hpp"
#include "binding/datetime.hpp"
#include "binding/entry.hpp"
#include "binding/filelike.hpp"
#include "binding/gil.hpp"
#include "binding/once.hpp"
#include "binding/python.hpp"
#include "binding/ref.hpp"
#include "platform/fault.hpp"
#include "types/errors.hpp"

namespace lorvane::probe {

namespace {

// ---- converters ------------------------------------------------------

constexpr py::Signature convert_signature{
    "probe.convert", {"anything", "flag", "text", "index", "limit", "on"}, 4};

PyObject* convert(PyObject*, PyObject* anything, bool flag, std::string_view text,
                  std::size_t index, std::optional<std::uint32_t> limit, bool on) {
    py::Ref limit_object = py::Ref::steal(limit ? PyLong_FromUnsignedLong(*limit) : py::new_ref(Py_None));
    py::Ref index_object = py::Ref::steal(PyLong_FromSize_t(index));
    py::Ref text_object = py::Ref::steal(py::str_from_utf8(text));
    if (!limit_object || !index_object || !text_object) return nullptr;
    return PyTuple_Pack(6, anything, flag ? Py_True : Py_False, text_object.get(),
                        index_object.get(), limit_object.get(), on ? Py_True : Py_False);
}

// ---- a class with borrows --------------------------------------------

struct Cell {
    long value = 0;
};

constexpr py::Signature cell_new_signature{"Cell.__new__"};

PyObject* cell_new(PyTypeObject* type) { return py::create_instance_of<Cell>(type, Cell{}); }

PyObject* cell_value(const Cell& cell) { return PyLong_FromLong(cell.value); }

PyObject* cell_bump(Cell& cell) { return PyLong_FromLong(++cell.value); }

constexpr py::Signature hold_signature{"Cell.hold", {"callback"}, 1};

// Exclusive access, the lock released, then taken back to call callback.
PyObject* cell_hold(Cell&, PyObject* callback) {
    return py::without_gil([&](py::GilRelease& released) -> PyObject* {
        return released.with_gil([&] { return PyObject_CallNoArgs(callback); });
    });
}

// Exclusive access, the lock released, until unpark() is called from
// another thread (which needs the lock to call it) or 30 s have passed.
std::atomic<bool> parked{false};
std::atomic<bool> unparked{false};

PyObject* cell_park(Cell&) {
    const bool woken = py::without_gil([] {
        unparked.store(false);
        parked.store(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!unparked.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        parked.store(false);
        return unparked.load();
    });
    return py::new_ref(woken ? Py_True : Py_False);
}

PyObject* is_parked(PyObject*, PyObject*) { return py::new_ref(parked.load() ? Py_True : Py_False); }

PyObject* unpark(PyObject*, PyObject*) {
    unparked.store(true);
    Py_RETURN_NONE;
}

constexpr py::Signature share_signature{"Cell.share", {"callback"}, 1};

PyObject* cell_share(Cell&, PyObject* callback) { return PyObject_CallNoArgs(callback); }

PyMethodDef cell_methods[] = {
    py::method_entry("bump", &py::method_noargs<Cell, py::Access::Exclusive, cell_bump>, nullptr),
    py::method_entry("park", &py::method_noargs<Cell, py::Access::Exclusive, cell_park>, nullptr),
    py::method_entry("hold",
                     &py::method<Cell, py::Access::Exclusive, hold_signature, cell_hold,
                                 py::arg::Object>,
                     nullptr),
    py::method_entry("share",
                     &py::method<Cell, py::Access::Shared, share_signature, cell_share,
                                 py::arg::Object>,
                     nullptr),
    {},
};

PyGetSetDef cell_getset[] = {
    py::getter_entry("value", &py::getter<Cell, py::Access::Shared, cell_value>, nullptr),
    {},
};

PyType_Slot cell_slots[] = {
    {Py_tp_dealloc, py::slot(&py::dealloc<Cell>)},
    {Py_tp_new, py::slot(&py::constructor<cell_new_signature, cell_new>)},
    {Py_tp_methods, cell_methods},
    {Py_tp_getset, cell_getset},
    {Py_tp_hash, py::slot(&PyObject_HashNotImplemented)},
    {0, nullptr},
};

PyType_Spec cell_spec = py::type_spec<Cell>("Cell", cell_slots);

constinit py::OnceObject cell_type;

// ---- faults -------------------------------------------------------------

constexpr py::Signature fault_signature{"probe.fault", {"kind"}, 1};

PyObject* fault(PyObject*, std::string_view kind) {
    if (kind == "internal") throw InternalFault("broken invariant");
    if (kind == "memory") throw std::bad_alloc();
    if (kind == "std") throw std::runtime_error("other failure");
    if (kind == "unknown") throw 42;
    if (kind == "pending") {
        PyErr_SetString(PyExc_ValueError, "first");
        throw InternalFault("after a pending error");
    }
    if (kind == "released") {
        py::without_gil([] { throw InternalFault("thrown without the lock"); });
    }
    Py_RETURN_NONE;
}

// ---- the file adapter ----------------------------------------------------

constexpr py::Signature read_signature{"probe.read_filelike", {"filelike"}, 1};

PyObject* read_filelike(PyObject*, PyObject* object) {
    auto file = py::FileLike::wrap(object);
    if (!file) return nullptr;
    auto bytes = py::without_gil([&](py::GilRelease& released) { return file->read_to_end(released); });
    if (!bytes) return nullptr;
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes->data()),
                                     static_cast<Py_ssize_t>(bytes->size()));
}

// ---- once-cells, mapped errors -------------------------------------------

constexpr py::Signature date_signature{"probe.make_date", {"year", "month", "day"}, 3};

PyObject* make_date(PyObject*, std::size_t year, std::size_t month, std::size_t day) {
    const PyDateTime_CAPI* api = py::datetime_api();
    if (api == nullptr) return nullptr;
    return api->Date_FromDate(static_cast<int>(year), static_cast<int>(month),
                              static_cast<int>(day), api->DateType);
}

constexpr py::Signature raise_signature{"probe.raise_mapped", {"kind", "message"}, 2};

PyObject* raise_mapped(PyObject*, std::size_t kind, std::string_view message) {
    if (kind > static_cast<std::size_t>(module::ExceptionKind::OsError)) {
        PyErr_SetString(PyExc_ValueError, "no such kind");
        return nullptr;
    }
    return module::raise_mapped_error(
        module::MappedError{static_cast<module::ExceptionKind>(kind), std::string(message)});
}

constexpr py::Signature class_signature{"probe.new_exception_class", {"name", "base"}, 2};

PyObject* new_exception_class(PyObject*, std::string_view name, PyObject* base) {
    return module::create_exception_class(std::string(name).c_str(), base);
}

PyMethodDef probe_functions[] = {
    py::method_entry("convert",
                     &py::function<convert_signature, convert, py::arg::Object, py::arg::Bool<false>,
                                   py::arg::Str, py::arg::Index, py::arg::OptionalU32,
                                   py::arg::Bool<true>>,
                     "convert(anything, flag, text, index, limit=None, on=True)\n--\n\n"),
    py::method_entry("fault", &py::function<fault_signature, fault, py::arg::Str>, nullptr),
    py::method_entry("is_parked", &is_parked, nullptr),
    py::method_entry("unpark", &unpark, nullptr),
    py::method_entry("read_filelike", &py::function<read_signature, read_filelike, py::arg::Object>,
                     nullptr),
    py::method_entry("make_date",
                     &py::function<date_signature, make_date, py::arg::Index, py::arg::Index,
                                   py::arg::Index>,
                     nullptr),
    py::method_entry("new_exception_class",
                     &py::function<class_signature, new_exception_class, py::arg::Str,
                                   py::arg::Object>,
                     nullptr),
    py::method_entry("raise_mapped",
                     &py::function<raise_signature, raise_mapped, py::arg::Index, py::arg::Str>,
                     nullptr),
    {},
};

PyModuleDef probe_def = {
    PyModuleDef_HEAD_INIT, "_lorvane_probe", "", -1, probe_functions, nullptr, nullptr, nullptr,
    nullptr,
};

}  // namespace

}  // namespace lorvane::probe

namespace lorvane::py {
template <>
PyTypeObject* type_object<probe::Cell>() {
    return reinterpret_cast<PyTypeObject*>(probe::cell_type.get_or_init(
        [] { return create_type(probe::cell_spec, Construct::FromPython); }));
}
}  // namespace lorvane::py

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__lorvane_probe() {
    PyObject* module = PyModule_Create(&lorvane::probe::probe_def);
    if (module == nullptr) return nullptr;
    PyObject* cell = reinterpret_cast<PyObject*>(lorvane::py::type_object<lorvane::probe::Cell>());
    if (cell == nullptr || PyModule_AddObject(module, "Cell", lorvane::py::new_ref(cell)) < 0) {
        Py_XDECREF(cell);
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
