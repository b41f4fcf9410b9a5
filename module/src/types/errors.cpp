/*
 * Turns failures into Python exceptions in two stages. map_error_to_python reduces an error to a
 * kind and a text, and raise_mapped_error later finds the class for that kind, builds the instance
 * and sets it as the current exception. The classes sit in once-only cells indexed by the numeric
 * value of ExceptionKind, so the enumeration, the name table and the cells must keep the same
 * order.
 */
#include "types/errors.hpp"

#include <cstddef>
#include <iterator>
#include <utility>

#include "binding/once.hpp"
#include "binding/ref.hpp"
#include "error_report.hpp"
#include "platform/fault.hpp"

namespace lorvane::module {

namespace {

constexpr std::size_t class_count = std::size(module_exception_kinds);

// Indexed by ExceptionKind: ZipError has the value 4 and takes entry 4.
constexpr const char* qualified_names[class_count] = {
    "python_lorvane.LorvaneError",       "python_lorvane.PasswordError",
    "python_lorvane.WorksheetNotFound",  "python_lorvane.XmlError",
    "python_lorvane.ZipError",           "python_lorvane.TablesNotSupported",
    "python_lorvane.TablesNotLoaded",    "python_lorvane.TableNotFound",
    "python_lorvane.WorkbookClosed",
};

constinit py::OnceObject class_cells[class_count];

// Other leaves the switch and ends, like a value outside the enumeration, as the base class
// LorvaneError.
ExceptionKind exception_kind(ErrorCategory category) {
    switch (category) {
        case ErrorCategory::Io: return ExceptionKind::OsError;
        case ErrorCategory::Zip: return ExceptionKind::ZipError;
        case ErrorCategory::Xml: return ExceptionKind::XmlError;
        case ErrorCategory::Password: return ExceptionKind::PasswordError;
        case ErrorCategory::WorksheetNotFound: return ExceptionKind::WorksheetNotFound;
        case ErrorCategory::TableNotFound: return ExceptionKind::TableNotFound;
        case ErrorCategory::Other: break;
    }
    return ExceptionKind::LorvaneError;
}

MappedError map_library_error(const WorkbookError& error) {
    ErrorReport report = report_error(error);
    return {exception_kind(report.category), std::move(report.text)};
}

}  // namespace

MappedError map_error_to_python(ModuleError&& error) {
    switch (error.kind) {
        case ModuleError::Kind::TablesNotSupported: return {ExceptionKind::TablesNotSupported, {}};
        case ModuleError::Kind::TablesNotLoaded: return {ExceptionKind::TablesNotLoaded, {}};
        case ModuleError::Kind::WorkbookClosed: return {ExceptionKind::WorkbookClosed, {}};
        case ModuleError::Kind::Library: break;
    }
    return map_library_error(error.library);
}

PyObject* create_exception_class(const char* qualified_name, PyObject* base) {
    PyObject* cls = PyErr_NewExceptionWithDoc(qualified_name, nullptr, base, nullptr);
    if (cls == nullptr) throw InternalFault("Failed to initialize new exception type.");
    return cls;
}

PyObject* exception_class(ExceptionKind kind) {
    // OsError comes after the last module class, so its value 9 would index one past the end of
    // both arrays; it has to leave here.
    if (kind == ExceptionKind::OsError) return PyExc_OSError;
    const auto index = static_cast<std::size_t>(kind);
    if (PyObject* ready = class_cells[index].get()) return ready;
    // The recursion is one level deep, because LorvaneError itself takes PyExc_Exception as its
    // base.
    PyObject* base = kind == ExceptionKind::LorvaneError
                         ? PyExc_Exception
                         : exception_class(ExceptionKind::LorvaneError);
    return class_cells[index].get_or_init(
        [&] { return create_exception_class(qualified_names[index], base); });
}

PyObject* raise_mapped_error(const MappedError& error) {
    PyObject* cls = exception_class(error.kind);
    py::Ref message = py::Ref::steal(py::str_from_utf8(error.message));
    if (!message) return nullptr;
    py::Ref exception = py::Ref::steal(PyObject_CallOneArg(cls, message.get()));
    if (!exception) return nullptr;
    // The type is read from the finished instance, so type and value given to PyErr_SetObject
    // agree.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())), exception.get());
    return nullptr;
}

}  // namespace lorvane::module
