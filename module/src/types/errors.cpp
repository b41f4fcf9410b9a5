#include "types/errors.hpp"

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <variant>

#include "binding/once.hpp"
#include "binding/ref.hpp"
#include "platform/fault.hpp"

namespace lorvane::module {

namespace {

constexpr std::size_t class_count = std::size(module_exception_kinds);

constexpr const char* qualified_names[class_count] = {
    "python_lorvane.LorvaneError",       "python_lorvane.PasswordError",
    "python_lorvane.WorksheetNotFound",  "python_lorvane.XmlError",
    "python_lorvane.ZipError",           "python_lorvane.TablesNotSupported",
    "python_lorvane.TablesNotLoaded",    "python_lorvane.TableNotFound",
    "python_lorvane.WorkbookClosed",
};

constinit py::OnceObject class_cells[class_count];

// One format reader's error.  Every reader error type has Io, Password and
// WorksheetNotFound; those that read ZIP packages and XML add Zip, Xml and
// XmlAttribute; the xlsx reader adds XmlEof and TableNotFound.
template <class E>
MappedError map_reader_error(const E& error) {
    using K = ExceptionKind;
    if (const auto* v = error.template get<typename E::Io>()) return {K::OsError, v->error.message()};
    if (const auto* v = error.template get<typename E::WorksheetNotFound>())
        return {K::WorksheetNotFound, v->name};
    if (error.template get<typename E::Password>() != nullptr) return {K::PasswordError, error.message()};
    if constexpr (requires { typename E::Zip; }) {
        if (const auto* v = error.template get<typename E::Zip>()) return {K::ZipError, v->error.message()};
    }
    if constexpr (requires { typename E::Xml; }) {
        if (const auto* v = error.template get<typename E::Xml>()) return {K::XmlError, v->error.message()};
    }
    if constexpr (requires { typename E::XmlAttribute; }) {
        if (const auto* v = error.template get<typename E::XmlAttribute>())
            return {K::XmlError, v->error.message()};
    }
    if constexpr (std::is_same_v<E, xlsx::XlsxReadError>) {
        if (const auto* v = error.template get<xlsx::XlsxReadError::XmlEof>())
            return {K::XmlError, std::string(v->name)};
        if (const auto* v = error.template get<xlsx::XlsxReadError::TableNotFound>())
            return {K::TableNotFound, v->name};
    }
    return {K::LorvaneError, error.message()};
}

MappedError map_library_error(const WorkbookError& error) {
    return std::visit(
        [&](const auto& v) -> MappedError {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, WorkbookError::Io>)
                return {ExceptionKind::OsError, v.error.message()};
            else if constexpr (std::is_same_v<V, WorkbookError::Xlsx> || std::is_same_v<V, WorkbookError::Xls> ||
                               std::is_same_v<V, WorkbookError::Xlsb> || std::is_same_v<V, WorkbookError::Ods>)
                return map_reader_error(v.error);
            else  // Vba, Deserialize, Message: the whole text
                return {ExceptionKind::LorvaneError, error.message()};
        },
        error.payload());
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
    if (kind == ExceptionKind::OsError) return PyExc_OSError;
    const auto index = static_cast<std::size_t>(kind);
    if (PyObject* ready = class_cells[index].get()) return ready;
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
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())), exception.get());
    return nullptr;
}

}  // namespace lorvane::module
