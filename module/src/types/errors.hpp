#pragma once
// The module's nine exception classes and the raising of mapped errors.
//
// Each class is created once per process, on first use, by
// PyErr_NewExceptionWithDoc with the qualified name "python_lorvane.<Name>"
// (so its __module__ is "python_lorvane"); LorvaneError derives from
// Exception and the eight others from LorvaneError, which is always obtained
// first.
//
// A mapped error is an exception class and a message, built without any
// Python object, so errors can be mapped while the interpreter lock is
// released; the exception instance is made only when it is raised, by
// calling the class with the message as its single argument.

#include <cstdint>
#include <string>

#include "binding/python.hpp"
#include "workbook_error.hpp"

namespace lorvane::module {

enum class ExceptionKind : std::uint8_t {
    LorvaneError,
    PasswordError,
    WorksheetNotFound,
    XmlError,
    ZipError,
    TablesNotSupported,
    TablesNotLoaded,
    TableNotFound,
    WorkbookClosed,
    // Not a class of the module: the interpreter's OSError itself (never a
    // subclass), for the library's I/O errors.
    OsError,
};

// The module's classes in the order they are registered.
inline constexpr ExceptionKind module_exception_kinds[] = {
    ExceptionKind::LorvaneError,       ExceptionKind::PasswordError,
    ExceptionKind::WorksheetNotFound,  ExceptionKind::XmlError,
    ExceptionKind::ZipError,           ExceptionKind::TablesNotSupported,
    ExceptionKind::TablesNotLoaded,    ExceptionKind::TableNotFound,
    ExceptionKind::WorkbookClosed,
};

// The class (borrowed, process-wide).  Throws InternalFault "Failed to
// initialize new exception type." when the interpreter refuses to create it
// (the entry point raises that as the fault exception, with the
// interpreter's own exception as its context).
PyObject* exception_class(ExceptionKind kind);

// Creates a class once: name qualified, no documentation, no dict.
PyObject* create_exception_class(const char* qualified_name, PyObject* base);

struct MappedError {
    ExceptionKind kind;
    std::string message;  // UTF-8; invalid sequences are raised as U+FFFD
};

// Raises error as kind(message) and returns nullptr, for `return raise(e);`.
PyObject* raise_mapped_error(const MappedError& error);

// The module's own failures: a library error, or one of the three states
// that only the module knows.
struct ModuleError {
    enum class Kind : std::uint8_t { Library, TablesNotSupported, TablesNotLoaded, WorkbookClosed };

    Kind kind = Kind::Library;
    WorkbookError library;  // for Library

    ModuleError(WorkbookError error) : library(std::move(error)) {}  // NOLINT: implicit on purpose
    static ModuleError of(Kind kind) { return ModuleError(kind); }

private:
    explicit ModuleError(Kind k) : kind(k) {}
};

// The exception class and message of an error (the component's own text
// without the format's prefix; the bare name for a missing sheet or table;
// empty for the module's own states).  Makes no Python object, so it may run
// with the interpreter lock released.
MappedError map_error_to_python(ModuleError&& error);

}  // namespace lorvane::module
