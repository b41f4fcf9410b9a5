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
#include "types/cell.hpp"
#include "types/errors.hpp"
#include "workbook_error.hpp"

namespace lorvane::probe {

namespace {

// ---- converters ------------------------------------------------------

constexpr py::Signature convert_signature{
    "probe.convert", {"anything", "flag", "text", "index", "limit", "on"}, 4};

// Returns its converted arguments as a six-item tuple, so a test can see what each converter
// produced. An absent limit comes back as None, which keeps it distinct from 0.
PyObject* convert(PyObject*, PyObject* anything, bool flag, std::string_view text,
                  std::size_t index, std::optional<std::uint32_t> limit, bool on) {
    py::Ref limit_object = py::Ref::steal(limit ? PyLong_FromUnsignedLong(*limit) : py::new_ref(Py_None));
    py::Ref index_object = py::Ref::steal(PyLong_FromSize_t(index));
    py::Ref text_object = py::Ref::steal(py::str_from_utf8(text));
    if (!limit_object || !index_object || !text_object) return nullptr;
    // PyTuple_Pack takes its own references, so the borrowed arguments, Py_True and Py_False need
    // no extra count and the Refs can release theirs on return.
    return PyTuple_Pack(6, anything, flag ? Py_True : Py_False, text_object.get(),
                        index_object.get(), limit_object.get(), on ? Py_True : Py_False);
}

// ---- a class with borrows --------------------------------------------

struct Cell {
    long value = 0;
};

constexpr py::Signature cell_new_signature{"Cell.__new__"};

// Uses the type it was called with, not the registered one, so a call on a subclass gives an
// instance of that subclass.
PyObject* cell_new(PyTypeObject* type) { return py::create_instance_of<Cell>(type, Cell{}); }

PyObject* cell_value(const Cell& cell) { return PyLong_FromLong(cell.value); }

// Returns the value after the increment, so the first bump of a new cell gives 1. It writes the
// cell and is therefore registered with exclusive access.
PyObject* cell_bump(Cell& cell) { return PyLong_FromLong(++cell.value); }

constexpr py::Signature hold_signature{"Cell.hold", {"callback"}, 1};

// Exclusive access, the lock released, then taken back to call callback.
PyObject* cell_hold(Cell&, PyObject* callback) {
    // The borrow taken by the method wrapper spans the whole call, so the callback runs while the
    // cell is still exclusively borrowed and can try to use it again. The result pointer is only
    // passed along outside the lock; its reference goes to the caller. A null result from the
    // callback passes through with its exception set.
    return py::without_gil([&](py::GilRelease& released) -> PyObject* {
        return released.with_gil([&] { return PyObject_CallNoArgs(callback); });
    });
}

// Exclusive access, the lock released, until unpark() is called from
// another thread (which needs the lock to call it) or 30 s have passed.
std::atomic<bool> parked{false};
// Shared by the whole module, not kept per cell, so the flags describe one parked call at a time.
// They are atomic because the parked thread reads and writes them without the interpreter lock.
std::atomic<bool> unparked{false};

PyObject* cell_park(Cell&) {
    const bool woken = py::without_gil([] {
        // The old signal is cleared before parked is raised. In the other order, a thread that saw
        // is_parked() and called unpark() at once could have its signal wiped, and the wait would
        // run to the deadline.
        unparked.store(false);
        parked.store(true);
        // A steady clock, so a change of the system time neither shortens nor extends the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!unparked.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        parked.store(false);
        // Reads the flag again rather than noting why the loop ended, so a signal that arrives
        // just at the deadline still counts as woken.
        return unparked.load();
    });
    return py::new_ref(woken ? Py_True : Py_False);
}

// A module function and not a method of the cell, so another thread can poll it without asking for
// a borrow of the parked cell.
PyObject* is_parked(PyObject*, PyObject*) { return py::new_ref(parked.load() ? Py_True : Py_False); }

// Only sets the flag; the parked thread notices at its next check, after a sleep of about a
// millisecond. Called with nothing parked it has no lasting effect, as the next park clears the
// flag first.
PyObject* unpark(PyObject*, PyObject*) {
    unparked.store(true);
    Py_RETURN_NONE;
}

constexpr py::Signature share_signature{"Cell.share", {"callback"}, 1};

// Runs the callback inside a shared borrow with the lock held throughout. Beside hold, this lets a
// test try reads and writes of the same cell under each kind of borrow.
PyObject* cell_share(Cell&, PyObject* callback) { return PyObject_CallNoArgs(callback); }

// The access given here, not the function body, decides the borrow: hold and share both just call
// back, and differ in being exclusive or shared and in whether the lock is released on the way.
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

// PyObject_HashNotImplemented makes hash(cell) raise TypeError, so cells cannot be dictionary keys
// or set members. Py_tp_new is what lets Python code call Cell().
PyType_Slot cell_slots[] = {
    {Py_tp_dealloc, py::slot(&py::dealloc<Cell>)},
    {Py_tp_new, py::slot(&py::constructor<cell_new_signature, cell_new>)},
    {Py_tp_methods, cell_methods},
    {Py_tp_getset, cell_getset},
    {Py_tp_hash, py::slot(&PyObject_HashNotImplemented)},
    {0, nullptr},
};

PyType_Spec cell_spec = py::type_spec<Cell>("Cell", cell_slots);

// Constant-initialized, so it is ready before any code runs and does not depend on the order of
// static initialization.
constinit py::OnceObject cell_type;

// ---- faults -------------------------------------------------------------

constexpr py::Signature fault_signature{"probe.fault", {"kind"}, 1};

// Each kind throws, or sets up, one case for the py::function wrapper around it, which is where
// the C++ exception has to be turned into a Python one. A kind not listed falls through and
// returns None.
PyObject* fault(PyObject*, std::string_view kind) {
    if (kind == "internal") throw InternalFault("broken invariant");
    if (kind == "memory") throw std::bad_alloc();
    if (kind == "std") throw std::runtime_error("other failure");
    // An int is not derived from std::exception, so only a catch-all handler can receive it.
    if (kind == "unknown") throw 42;
    if (kind == "pending") {
        // Leaves a Python exception pending and then throws, so the wrapper meets both at once.
        PyErr_SetString(PyExc_ValueError, "first");
        throw InternalFault("after a pending error");
    }
    if (kind == "released") {
        // The throw leaves without_gil by unwinding, so the lock has to be taken back on that road
        // as well before the Python exception can be set.
        py::without_gil([] { throw InternalFault("thrown without the lock"); });
    }
    Py_RETURN_NONE;
}

// ---- the file adapter ----------------------------------------------------

constexpr py::Signature read_signature{"probe.read_filelike", {"filelike"}, 1};

PyObject* read_filelike(PyObject*, PyObject* object) {
    auto file = py::FileLike::wrap(object);
    // The wrapper refused the object and its exception is set.
    if (!file) return nullptr;
    // Only C++ bytes come out of the released section. An empty result means one of the object's
    // own read calls raised, and that exception is still set for the return below.
    auto bytes = py::without_gil([&](py::GilRelease& released) { return file->read_to_end(released); });
    if (!bytes) return nullptr;
    // Copies the bytes into a new Python object, so the vector may go at the end of the function.
    // A file already at its end gives b"".
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes->data()),
                                     static_cast<Py_ssize_t>(bytes->size()));
}

// ---- once-cells, mapped errors -------------------------------------------

constexpr py::Signature date_signature{"probe.make_date", {"year", "month", "day"}, 3};

PyObject* make_date(PyObject*, std::size_t year, std::size_t month, std::size_t day) {
    const PyDateTime_CAPI* api = py::datetime_api();
    // Fetching the datetime interface can fail, and then its exception is passed on.
    if (api == nullptr) return nullptr;
    // Range checks are left to the datetime library: month 13, for instance, comes back as null
    // with a ValueError set.
    return api->Date_FromDate(static_cast<int>(year), static_cast<int>(month),
                              static_cast<int>(day), api->DateType);
}

constexpr py::Signature raise_signature{"probe.raise_mapped", {"kind", "message"}, 2};

PyObject* raise_mapped(PyObject*, std::size_t kind, std::string_view message) {
    // Tested before the cast, so that no number beyond the last accepted kind becomes an
    // ExceptionKind. The comparison treats OsError as that last kind: a kind added after it would
    // be refused here until this bound is moved.
    if (kind > static_cast<std::size_t>(module::ExceptionKind::OsError)) {
        PyErr_SetString(PyExc_ValueError, "no such kind");
        return nullptr;
    }
    return module::raise_mapped_error(
        module::MappedError{static_cast<module::ExceptionKind>(kind), std::string(message)});
}

constexpr py::Signature class_signature{"probe.new_exception_class", {"name", "base"}, 2};

PyObject* new_exception_class(PyObject*, std::string_view name, PyObject* base) {
    // The temporary string gives the name the null terminator that a string_view need not have,
    // and it lives until the call has returned.
    return module::create_exception_class(std::string(name).c_str(), base);
}

// ---- cell conversion ------------------------------------------------------

// One library cell from a (kind, value[, duration, is_1904]) tuple: kinds
// int, float, text, bool, serial, datetime_text, duration_text, error, empty.
std::optional<CellData> cell_from_tuple(PyObject* form) {
    const char* kind = nullptr;
    PyObject* value = Py_None;
    int duration = 0;
    int is_1904 = 0;
    // Only the kind is required: ("empty",) is complete, with value None and both flags 0. The
    // pointers filled in are borrowed from the tuple, which the caller keeps alive through its
    // sequence.
    if (!PyArg_ParseTuple(form, "s|Opp", &kind, &value, &duration, &is_1904)) return std::nullopt;
    const std::string_view k(kind);
    // Delayed in a lambda because only the text kinds need a str; asking for it up front would
    // make ("int", 5) fail.
    auto text = [&]() -> std::optional<std::string> {
        const char* utf8 = PyUnicode_AsUTF8(value);
        if (utf8 == nullptr) return std::nullopt;
        return std::string(utf8);
    };
    if (k == "int") {
        const long long v = PyLong_AsLongLong(value);
        // -1 is both a valid number and the error mark of PyLong_AsLongLong, so the pending
        // exception decides: ("int", -1) converts, ("int", "x") does not. The float branch below
        // does the same with -1.0.
        if (v == -1 && PyErr_Occurred()) return std::nullopt;
        return CellData::integer(v);
    }
    if (k == "float" || k == "serial") {
        const double v = PyFloat_AsDouble(value);
        if (v == -1.0 && PyErr_Occurred()) return std::nullopt;
        if (k == "float") return CellData::floating(v);
        // The two flags matter for this kind alone. ("serial", 1.5) is a date-time of serial
        // number 1.5 in the 1900 system, and ("serial", 1.5, True) a duration of 1.5 days.
        return CellData::serial_date(ExcelSerialDate{
            v, duration ? SerialDateKind::TimeDelta : SerialDateKind::DateTime, is_1904 != 0});
    }
    if (k == "bool") return CellData::boolean(PyObject_IsTrue(value) == 1);
    // The value is ignored: an error cell stands for division by zero here whatever the tuple
    // holds.
    if (k == "error") return CellData::error(CellErrorValue::DivisionByZero);
    if (k == "empty") return CellData::empty();
    // From here on the value has to be a str, and this is checked before the kind is. A misspelt
    // kind with a number as value therefore reports the text conversion's error, not "no such cell
    // kind".
    auto t = text();
    if (!t) return std::nullopt;
    if (k == "text") return CellData::text(*t);
    if (k == "datetime_text") return CellData::datetime_text(*t);
    if (k == "duration_text") return CellData::duration_text(*t);
    PyErr_SetString(PyExc_ValueError, "no such cell kind");
    return std::nullopt;
}

constexpr py::Signature cells_signature{"probe.convert_cells", {"cells"}, 1};

// The cells converted as one row; a text listed twice shares its storage,
// so it comes back as one str object.
PyObject* convert_cells(PyObject*, PyObject* specs) {
    // Gives back a list or tuple as it is and gathers another iterable into a new list. The Ref
    // keeps the items alive, since the item macro below only borrows them.
    py::Ref sequence = py::Ref::steal(PySequence_Fast(specs, "cells must be a sequence"));
    if (!sequence) return nullptr;
    std::vector<CellData> cells;
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence.get()); ++i) {
        auto cell = cell_from_tuple(PySequence_Fast_GET_ITEM(sequence.get(), i));
        // One bad cell ends the whole conversion; the exception set by cell_from_tuple is passed
        // on.
        if (!cell) return nullptr;
        // The same text twice: share the earlier cell's storage.
        for (const CellData& earlier : cells)
            if (earlier.tag() == CellDataTag::Text && cell->tag() == CellDataTag::Text &&
                earlier.as_text() == cell->as_text())
                cell = CellData::text(earlier.as_text());
        cells.push_back(std::move(*cell));
    }
    // Converts the cells in one call, the way whose results convert_cells_by_value lets a test
    // compare.
    module::CellConverter converter;
    return converter.row(cells);
}

constexpr py::Signature by_value_signature{"probe.convert_cells_by_value", {"cells"}, 1};

// The same cells one by one through cell_value_from_data, the general road
// that the row conversion's shortcuts must agree with.
PyObject* convert_cells_by_value(PyObject*, PyObject* specs) {
    py::Ref sequence = py::Ref::steal(PySequence_Fast(specs, "cells must be a sequence"));
    if (!sequence) return nullptr;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(sequence.get());
    // Sized in advance and filled by position. Returning early is fine with slots still null, as
    // freeing a list skips them.
    py::Ref out = py::Ref::steal(PyList_New(n));
    if (!out) return nullptr;
    module::CellConverter converter;
    for (Py_ssize_t i = 0; i < n; ++i) {
        const auto cell = cell_from_tuple(PySequence_Fast_GET_ITEM(sequence.get(), i));
        if (!cell) return nullptr;
        // A new reference, which PyList_SET_ITEM below hands over to the list.
        PyObject* item = converter.value_to_python(module::cell_value_from_data(*cell));
        if (item == nullptr) return nullptr;
        PyList_SET_ITEM(out.get(), i, item);
    }
    return out.release();
}

// ---- the error mapping -----------------------------------------------------

// A library error of each kind the mapping tells apart, by name.
template <class E>
std::optional<E> reader_error(std::string_view variant) {
    // These three variants are built for each of the reader error types. The fixed names and
    // texts, such as "Data 1", let a test compare the mapped message exactly.
    if (variant == "io") return E(platform::IoError::other("disk on fire"));
    if (variant == "password") return E(typename E::Password{});
    if (variant == "sheet") return E(typename E::WorksheetNotFound{"Data 1"});
    // Compiled only for error types that have a nested Zip type. For the others the names zip, xml
    // and xmlattr are unknown and end in the empty result.
    if constexpr (requires { typename E::Zip; }) {
        if (variant == "zip") return E(platform::ZipError::not_found());
        if (variant == "xml") return E(platform::XmlError::invalid_char_ref("#x110000"));
        if (variant == "xmlattr")
            return E(typename E::XmlAttribute{platform::XmlAttrError{platform::XmlAttrErrorKind::ExpectedEq, 3}});
    }
    // The remaining variants exist in one format's error type only, so each block must be
    // discarded at compile time for the others. The name "other" recurs with a different error in
    // each format.
    if constexpr (std::is_same_v<E, xlsx::XlsxReadError>) {
        if (variant == "xmleof") return E(xlsx::XlsxReadError::XmlEof{"sheetData"});
        if (variant == "table") return E(xlsx::XlsxReadError::TableNotFound{"Table 1"});
        if (variant == "other") return E(xlsx::XlsxReadError::FileNotFound{"xl/missing.xml"});
        if (variant == "encoding") return E(xlsx::XlsxReadError::XmlEncoding{platform::XmlError::encoding("UTF-16", 4)});
    }
    if constexpr (std::is_same_v<E, xls::XlsReadError>) {
        if (variant == "other") return E(xls::XlsReadError::IfTab{485});
    }
    if constexpr (std::is_same_v<E, xlsb::XlsbReadError>) {
        if (variant == "other") return E(xlsb::XlsbReadError::WideStrTooLong{9, 4});
    }
    if constexpr (std::is_same_v<E, ods::OdsReadError>) {
        if (variant == "other")
            return E(ods::OdsReadError::XmlAttributeOther{platform::XmlAttrError{platform::XmlAttrErrorKind::UnquotedValue, 7}});
        if (variant == "limit") return E(ods::OdsReadError::CellLimitExceeded{10, 5});
    }
    // Tells the caller that this format has no error of that name; map_error turns it into a
    // ValueError.
    return std::nullopt;
}

// Resolves the two names in steps: "module" gives the binding's own errors, "library" those that
// belong to no single format, and the four format names go through reader_error. An unknown format
// or variant gives an empty result.
std::optional<module::ModuleError> module_error(std::string_view format, std::string_view variant) {
    using K = module::ModuleError::Kind;
    if (format == "module") {
        if (variant == "tables_not_supported") return module::ModuleError::of(K::TablesNotSupported);
        if (variant == "tables_not_loaded") return module::ModuleError::of(K::TablesNotLoaded);
        if (variant == "closed") return module::ModuleError::of(K::WorkbookClosed);
        return std::nullopt;
    }
    if (format == "library") {
        if (variant == "io") return WorkbookError(platform::IoError::other("disk on fire"));
        if (variant == "vba") return WorkbookError(VbaReadError(VbaReadError::ModuleNotFound{"Module1"}));
        if (variant == "deserialize")
            return WorkbookError(SheetDeserializeError(SheetDeserializeError::HeaderNotFound{"Total"}));
        if (variant == "message") return WorkbookError::cannot_detect_format();
        return std::nullopt;
    }
    // Generic because each format yields an optional of its own error type. It passes emptiness on
    // and otherwise wraps twice: the reader error into a WorkbookError, and that, through the
    // return type, into a ModuleError.
    auto wrap = [](auto e) -> std::optional<module::ModuleError> {
        if (!e) return std::nullopt;
        return WorkbookError(std::move(*e));
    };
    if (format == "xlsx") return wrap(reader_error<xlsx::XlsxReadError>(variant));
    if (format == "xls") return wrap(reader_error<xls::XlsReadError>(variant));
    if (format == "xlsb") return wrap(reader_error<xlsb::XlsbReadError>(variant));
    if (format == "ods") return wrap(reader_error<ods::OdsReadError>(variant));
    return std::nullopt;
}

constexpr py::Signature map_signature{"probe.map_error", {"format", "variant"}, 2};

// (exception kind index, mapped message, the whole library message) of a
// named error.
PyObject* map_error(PyObject*, std::string_view format, std::string_view variant) {
    auto error = module_error(format, variant);
    if (!error) {
        PyErr_SetString(PyExc_ValueError, "no such error");
        return nullptr;
    }
    // Must be taken before the next line moves the error away. Only errors of kind Library carry a
    // library message; for the module's own kinds the third item of the tuple is empty.
    const std::string whole = error->kind == module::ModuleError::Kind::Library ? error->library.message() : "";
    const module::MappedError mapped = module::map_error_to_python(std::move(*error));
    // Each "s#" reads a pointer and a Py_ssize_t from the variable arguments, where nothing is
    // converted automatically, hence the casts. The explicit lengths also keep a message whole if
    // it contains a null character.
    return Py_BuildValue("(is#s#)", static_cast<int>(mapped.kind), mapped.message.data(),
                         static_cast<Py_ssize_t>(mapped.message.size()), whole.data(),
                         static_cast<Py_ssize_t>(whole.size()));
}

// Most entries go through py::function, which converts the arguments by the listed types and turns
// thrown exceptions into Python ones. is_parked and unpark take no arguments and are registered
// directly.
PyMethodDef probe_functions[] = {
    py::method_entry("convert_cells", &py::function<cells_signature, convert_cells, py::arg::Object>, nullptr),
    py::method_entry("convert_cells_by_value",
                     &py::function<by_value_signature, convert_cells_by_value, py::arg::Object>, nullptr),
    py::method_entry("map_error", &py::function<map_signature, map_error, py::arg::Str, py::arg::Str>, nullptr),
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

// The -1 says that the module keeps its state in globals, here the park flags and the type cell,
// so it does not support being set up separately for each interpreter.
PyModuleDef probe_def = {
    PyModuleDef_HEAD_INIT, "_lorvane_probe", "", -1, probe_functions, nullptr, nullptr, nullptr,
    nullptr,
};

}  // namespace

}  // namespace lorvane::probe

namespace lorvane::py {
// Construct::FromPython goes with the Py_tp_new slot above: tests create cells themselves, unlike
// workbooks, which only the opening functions make.
template <>
PyTypeObject* type_object<probe::Cell>() {
    return reinterpret_cast<PyTypeObject*>(probe::cell_type.get_or_init(
        [] { return create_type(probe::cell_spec, Construct::FromPython); }));
}
}  // namespace lorvane::py

// The import system looks this function up by name, which must be PyInit_ followed by the module
// name; as that begins with an underscore, two stand in a row. C linkage and default visibility
// keep the name findable in the built library.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__lorvane_probe() {
    PyObject* module = PyModule_Create(&lorvane::probe::probe_def);
    if (module == nullptr) return nullptr;
    PyObject* cell = reinterpret_cast<PyObject*>(lorvane::py::type_object<lorvane::probe::Cell>());
    // PyModule_AddObject takes over the reference only when it succeeds. The extra one made here
    // is therefore the module's on success and is released below on failure; if the type itself
    // could not be made, Py_XDECREF accepts the null.
    if (cell == nullptr || PyModule_AddObject(module, "Cell", lorvane::py::new_ref(cell)) < 0) {
        Py_XDECREF(cell);
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
