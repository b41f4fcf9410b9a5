#pragma once
// LorvaneWorkbook: one open workbook.  It owns the library's reader until
// close (or until it is freed), keeps the sheet list (and, when asked for,
// the table names) taken at open, and hands out sheets, tables and document
// properties.  All library work runs with the interpreter lock released,
// under the workbook's exclusive borrow; the errors it meets are mapped to
// exceptions by map_error_to_python.

#include <optional>
#include <string>
#include <vector>

#include "binding/classes.hpp"
#include "binding/python.hpp"
#include "core/metadata.hpp"
#include "dispatch.hpp"

namespace lorvane::module {

struct Workbook {
    std::vector<SheetInfo> sheets;  // workbook order, copied at open
    std::optional<std::string> path;  // absent for a file-like object
    // Present only when tables were loaded at open.
    std::optional<std::vector<std::string>> table_names;
    // The reader, absent once closed.  Whether it reads a file or an
    // in-memory copy shows in `path`.
    std::optional<WorkbookReader> reader;
    // Whether the format has tables at all, taken at open.
    bool has_tables = false;
};

// The module function load_workbook(path_or_filelike, load_tables=False),
// as a new function object of the module; nullptr with an exception set.
PyObject* new_load_workbook_function(PyObject* module);

}  // namespace lorvane::module

namespace lorvane::py {
template <>
PyTypeObject* type_object<module::Workbook>();
}  // namespace lorvane::py
