/*
 * Opens spreadsheet files for Python and serves their contents through the LorvaneWorkbook class
 * and the load_workbook function. Each opening function ends in open_path or open_bytes, both of
 * which finish in finish_open, where the sheet list and any table names are copied out before the
 * reader is stored. Later requests follow one pattern: a read_ helper works on the reader with the
 * interpreter lock released and returns a Mapped value, then its caller, holding the lock again,
 * raises the error or builds the Python object. The optional reader is the shared state: closing
 * empties it, and the helpers test it before use.
 */
#include "types/workbook.hpp"

#include <cstdint>
#include <memory>
#include <utility>
#include <variant>

#include "binding/args.hpp"
#include "binding/filelike.hpp"
#include "binding/gil.hpp"
#include "binding/once.hpp"
#include "binding/ref.hpp"
#include "platform/text_format.hpp"
#include "types/errors.hpp"
#include "types/metadata.hpp"
#include "types/properties.hpp"
#include "types/sheet.hpp"
#include "types/table.hpp"

namespace lorvane::module {

namespace {

using Kind = ModuleError::Kind;

// Carries an error already reduced to an exception kind and message. It holds no Python object, so
// it can be built and moved while the lock is released; raise_mapped_error turns it into a real
// exception once the lock is back.
template <class T>
using Mapped = Result<T, MappedError>;

// Mapping happens where the error is met, with the lock still released.
auto failure(ModuleError&& error) { return fail(map_error_to_python(std::move(error))); }
// For errors of this module's own, such as a closed workbook, which carry no library error.
auto failure(Kind kind) { return failure(ModuleError::of(kind)); }

// ---- opening ---------------------------------------------------------------

// A table request's failure: the format's error, or that it has no tables.
MappedError table_failure(TableError&& error) {
    // The two alternatives are handled in turn: once TablesNotSupported is ruled out, the std::get
    // below can only meet a WorkbookError. A third alternative in TableError would need its own
    // branch here, or std::get would throw.
    if (std::holds_alternative<TablesNotSupported>(error))
        return map_error_to_python(ModuleError::of(Kind::TablesNotSupported));
    return map_error_to_python(std::get<WorkbookError>(std::move(error)));
}

// Runs with the lock released, as the last step of both open_path and open_bytes. Everything the
// workbook needs from the reader is taken first, because the reader is moved away at the end.
Mapped<Workbook> finish_open(WorkbookReader&& reader, std::optional<std::string>&& path, bool load_tables) {
    Workbook book;
    // A copy, so the sheet names and metadata can still be served after close has destroyed the
    // reader.
    book.sheets = reader.metadata().sheets;
    book.has_tables = reader->has_tables();
    // When this is skipped, table_names stays absent, which differs from an empty list: a workbook
    // loaded with tables but containing none gives [], while one opened without load_tables raises
    // TablesNotLoaded.
    if (load_tables) {
        auto names = reader->load_tables();
        // A table failure fails the whole open; no workbook without its tables is handed out in
        // its place.
        if (!names) return fail(table_failure(std::move(names).error()));
        book.table_names = std::move(names).value();
    }
    book.path = std::move(path);
    // Must stay after the calls through reader above, which would otherwise use a moved-from
    // object.
    book.reader.emplace(std::move(reader));
    return book;
}

// Takes the path by value because it is used twice: first to open the file, then moved into the
// workbook for its path property and repr.
Mapped<Workbook> open_path(std::string path, bool load_tables) {
    auto reader = open_auto_by_path(path);
    if (!reader) return failure(std::move(reader).error());
    return finish_open(std::move(reader).value(), std::move(path), load_tables);
}

Mapped<Workbook> open_bytes(std::vector<std::uint8_t>&& bytes, bool load_tables) {
    // The buffer is moved into shared ownership, so the bytes are not copied and live as long as
    // something holds the pointer.
    auto reader = open_auto_from_bytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
    if (!reader) return failure(std::move(reader).error());
    // No path is passed, which is how the path property comes to be None and the repr to show
    // 'bytes'.
    return finish_open(std::move(reader).value(), std::nullopt, load_tables);
}

// Needs the lock, so callers run it after without_gil has returned. On failure the result is a
// null pointer with the exception set.
PyObject* new_workbook(Mapped<Workbook>&& opened) {
    if (!opened) return raise_mapped_error(opened.error());
    return py::create_instance<Workbook>(std::move(opened).value());
}

// The text of a path-like object: os.fspath's str, in the file-system
// encoding (as os.fsencode gives it), read as UTF-8 with every invalid
// sequence replaced.  Absent, with no exception set, when the object is no
// str path (os.fspath refuses it, or gives bytes); `failed` when encoding
// the path raised.
struct PathText {
    std::optional<std::string> text;
    bool failed = false;
};

// Tells three outcomes apart for its callers: text present means open as a path, text absent means
// not a path, and failed means stop, with the exception left in place.
PathText path_text(PyObject* object) {
    py::Ref path = py::Ref::steal(PyOS_FSPath(object));
    if (!path || !PyUnicode_Check(path.get())) {
        // The refusal must not stay pending, since open_object goes on to try the object as a file
        // and from_path sets its own exception. For a bytes path nothing is pending and the call
        // does nothing.
        PyErr_Clear();
        return {};
    }
    // Encoding and decoding again, rather than taking UTF-8 from the str directly, lets a str
    // holding surrogate escapes through: such a str has no UTF-8 form of its own and
    // PyUnicode_AsUTF8AndSize would fail on it.
    py::Ref encoded = py::Ref::steal(PyUnicode_EncodeFSDefault(path.get()));
    if (!encoded) return {std::nullopt, true};
    py::Ref decoded = py::Ref::steal(PyUnicode_DecodeUTF8(
        PyBytes_AS_STRING(encoded.get()), PyBytes_GET_SIZE(encoded.get()), "replace"));
    Py_ssize_t size = 0;
    // The pointer belongs to decoded and dies with it, hence the copy into a std::string below.
    // The explicit size keeps the text whole even if it contains a null character.
    const char* utf8 = decoded ? PyUnicode_AsUTF8AndSize(decoded.get(), &size) : nullptr;
    if (utf8 == nullptr) return {std::nullopt, true};
    return {std::string(utf8, static_cast<std::size_t>(size)), false};
}

// The lambda touches only C++ values, as it must while the lock is released; the Python object is
// made by new_workbook after the lock is taken back.
PyObject* open_path_text(std::string&& path, bool load_tables) {
    return new_workbook(py::without_gil([&] { return open_path(std::move(path), load_tables); }));
}

// Reads the object from its current position to its end (taking the lock
// back for each of its read calls), then opens the bytes.
PyObject* open_filelike(PyObject* object, bool load_tables) {
    auto file = py::FileLike::wrap(object);
    if (!file) return nullptr;
    // Two layers of failure: an empty optional means the Python object raised and its exception is
    // already set, while a present Mapped holding an error still has to be raised by new_workbook.
    std::optional<Mapped<Workbook>> opened =
        py::without_gil([&](py::GilRelease& released) -> std::optional<Mapped<Workbook>> {
            auto bytes = file->read_to_end(released);
            if (!bytes) return std::nullopt;  // the object's exception stays set
            return open_bytes(std::move(*bytes), load_tables);
        });
    if (!opened) return nullptr;
    return new_workbook(std::move(*opened));
}

// The path reading is tried first, so an object that offers both __fspath__ and read is opened by
// its path. A bytes path counts as no path here and goes on to open_filelike.
PyObject* open_object(PyObject* object, bool load_tables) {
    PathText path = path_text(object);
    if (path.failed) return nullptr;
    if (path.text) return open_path_text(std::move(*path.text), load_tables);
    return open_filelike(object, load_tables);
}

// Shared by the two signatures that accept either kind of source. The trailing 1 in each signature
// is the number of required arguments; load_tables may be left out and is then false.
constexpr const char* open_params[] = {"path_or_filelike", "load_tables"};
constexpr py::Signature load_workbook_signature{"load_workbook", open_params, 1};
constexpr py::Signature from_object_signature{"LorvaneWorkbook.from_object", open_params, 1};
constexpr py::Signature from_path_signature{"LorvaneWorkbook.from_path", {"path", "load_tables"}, 1};
constexpr py::Signature from_filelike_signature{"LorvaneWorkbook.from_filelike", {"filelike", "load_tables"}, 1};

PyObject* from_object(PyObject*, PyObject* object, bool load_tables) { return open_object(object, load_tables); }

PyObject* from_path(PyObject*, PyObject* object, bool load_tables) {
    PathText path = path_text(object);
    if (path.failed) return nullptr;
    // Unlike open_object, there is no second attempt as a file: an object that is no str path ends
    // in a TypeError.
    if (!path.text) {
        PyErr_SetString(PyExc_TypeError, "");
        return nullptr;
    }
    return open_path_text(std::move(*path.text), load_tables);
}

PyObject* from_filelike(PyObject*, PyObject* object, bool load_tables) { return open_filelike(object, load_tables); }

// ---- requests ----------------------------------------------------------------

Mapped<SheetContent> read_sheet(Workbook& book, const std::string& name) {
    // The test and the use below fall under one exclusive borrow, so close cannot destroy the
    // reader between them although the lock is released.
    if (!book.reader) return failure(Kind::WorkbookClosed);
    auto sheet = (*book.reader)->sheet(name);
    if (!sheet) return failure(std::move(sheet).error());
    return std::move(sheet).value();
}

// Owns its copy of the name, because the name is read while the lock is released and afterwards
// moved into the new sheet.
PyObject* sheet_by_name(Workbook& book, std::string name) {
    auto parts = py::without_gil([&] { return read_sheet(book, name); });
    if (!parts) return raise_mapped_error(parts.error());
    return new_sheet(std::move(name), std::move(parts->range), std::move(parts->merged));
}

constexpr py::Signature sheet_by_name_signature{"LorvaneWorkbook.get_sheet_by_name", {"name"}, 1};
constexpr py::Signature sheet_by_index_signature{"LorvaneWorkbook.get_sheet_by_index", {"index"}, 1};
constexpr py::Signature table_by_name_signature{"LorvaneWorkbook.get_table_by_name", {"name"}, 1};
constexpr py::Signature exit_signature{
    "LorvaneWorkbook.__exit__", {"_exc_type", "_exc_value", "_traceback"}, 3};

PyObject* get_sheet_by_name(Workbook& book, std::string_view name) { return sheet_by_name(book, std::string(name)); }

// The index is tested before the closed state.
PyObject* get_sheet_by_index(Workbook& book, std::size_t index) {
    // Indexes count from zero: with three sheets, 2 is the last and 3 gives "Worksheet '3' not
    // found". Since the sheet list survives close, a closed workbook still reports 3 this way,
    // while 0 reaches read_sheet and gives the closed error.
    if (index >= book.sheets.size())
        return raise_mapped_error({ExceptionKind::WorksheetNotFound, platform::format("Worksheet '{}' not found", index)});
    return sheet_by_name(book, book.sheets[index].name);
}

Mapped<TableRange> read_table(Workbook& book, const std::string& name) {
    // The order decides which error wins: a closed workbook whose format has no tables still
    // reports that, and one opened without load_tables reports TablesNotLoaded. The first two
    // tests match the table_names getter.
    if (!book.has_tables) return failure(Kind::TablesNotSupported);
    if (!book.table_names) return failure(Kind::TablesNotLoaded);
    if (!book.reader) return failure(Kind::WorkbookClosed);
    auto table = (*book.reader)->table_by_name(name);
    if (!table) return fail(table_failure(std::move(table).error()));
    return std::move(table).value();
}

PyObject* get_table_by_name(Workbook& book, std::string_view name) {
    // Copied so that the lookup works on C++ text while the lock is released.
    std::string wanted(name);
    auto table = py::without_gil([&] { return read_table(book, wanted); });
    if (!table) return raise_mapped_error(table.error());
    return new_table(std::move(table->name), std::move(table->sheet_name), std::move(table->columns),
                     std::move(table->data));
}

Mapped<WorkbookProperties> read_properties(Workbook& book) {
    if (!book.reader) return failure(Kind::WorkbookClosed);
    auto record = read_any_document_properties(*book.reader);
    if (!record) return failure(std::move(record).error());
    // Converts to the module's own record while still without the lock; the Python object is built
    // by the caller.
    return properties_from_library(std::move(record).value());
}

PyObject* workbook_properties(Workbook& book) {
    auto properties = py::without_gil([&] { return read_properties(book); });
    if (!properties) return raise_mapped_error(properties.error());
    return new_workbook_properties(std::move(properties).value());
}

// Drops the reader (closing its file or freeing its buffer); the lock stays held.
PyObject* close_workbook(Workbook& book) {
    // Closing twice is an error, not a silent success.
    if (!book.reader) return raise_mapped_error(map_error_to_python(ModuleError::of(Kind::WorkbookClosed)));
    // Only the reader goes. The path, sheet names, sheet metadata and table names were copied at
    // open and stay readable.
    book.reader.reset();
    return py::new_ref(Py_None);
}

// The exception details are ignored and None is returned, so an exception raised in the with block
// carries on. If the block has already called close(), leaving it raises the closed error.
PyObject* exit_workbook(Workbook& book, PyObject*, PyObject*, PyObject*) { return close_workbook(book); }

// Takes no borrow and makes no closed test, so entering a closed workbook succeeds. The caller
// owns what it gets, hence the new reference.
PyObject* enter(PyObject* self, Workbook&) { return py::new_ref(self); }

// ---- properties --------------------------------------------------------------

PyObject* texts_list(std::size_t count, auto&& text_at) {
    py::Ref list = py::Ref::steal(PyList_New(static_cast<Py_ssize_t>(count)));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        PyObject* item = py::str_from_utf8(text_at(i));
        if (item == nullptr) return nullptr;
        // Hands the item's reference to the list, so it is not released here. If a later item
        // fails, dropping the list frees the items stored so far and skips its null slots.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

PyObject* workbook_path(const Workbook& book) { return book.path ? py::str_from_utf8(*book.path) : py::new_ref(Py_None); }

PyObject* sheet_names(const Workbook& book) {
    return texts_list(book.sheets.size(), [&](std::size_t i) -> const std::string& { return book.sheets[i].name; });
}

PyObject* sheets_metadata(const Workbook& book) {
    py::Ref list = py::Ref::steal(PyList_New(static_cast<Py_ssize_t>(book.sheets.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        const SheetInfo& info = book.sheets[i];
        // The casts carry the plain number over, so they depend on both pairs of enumerations
        // having equal values; the static_assert below checks some of the members.
        PyObject* item = new_sheet_metadata(info.name, static_cast<SheetType>(info.typ),
                                            static_cast<SheetVisible>(info.visible));
        if (item == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

// No closed test: the names were taken at open.
PyObject* table_names(const Workbook& book) {
    // Both tests work on what was taken at open, so they answer the same before and after close.
    if (!book.has_tables)
        return raise_mapped_error(map_error_to_python(ModuleError::of(Kind::TablesNotSupported)));
    if (!book.table_names)
        return raise_mapped_error(map_error_to_python(ModuleError::of(Kind::TablesNotLoaded)));
    const auto& names = *book.table_names;
    return texts_list(names.size(), [&](std::size_t i) -> const std::string& { return names[i]; });
}

PyObject* workbook_repr(const Workbook& book) {
    return py::str_from_utf8(platform::format("LorvaneWorkbook(path='{}')", book.path ? *book.path : "bytes"));
}

// The library's sheet enumerations and the module's mirrors share members
// and values.
static_assert(static_cast<int>(SheetKind::Vba) == static_cast<int>(SheetType::Vba) &&
              static_cast<int>(SheetKind::ChartSheet) == static_cast<int>(SheetType::ChartSheet) &&
              static_cast<int>(SheetVisibility::VeryHidden) == static_cast<int>(SheetVisible::VeryHidden));

using py::Access;
using py::arg::Bool;
using py::arg::Object;

// Getters that only read fields taken at open use shared access. workbook_properties uses the
// reader with the lock released, so it needs exclusive access like the sheet and table methods.
PyGetSetDef workbook_getset[] = {
    py::getter_entry("path", &py::getter<Workbook, Access::Shared, workbook_path>, nullptr),
    py::getter_entry("sheets_metadata", &py::getter<Workbook, Access::Shared, sheets_metadata>, nullptr),
    py::getter_entry("sheet_names", &py::getter<Workbook, Access::Shared, sheet_names>, nullptr),
    py::getter_entry("table_names", &py::getter<Workbook, Access::Shared, table_names>, nullptr),
    py::getter_entry("workbook_properties", &py::getter<Workbook, Access::Exclusive, workbook_properties>,
                     nullptr),
    {},
};

// The first line of each docstring, up to the "--" line, is what Python reads as the text
// signature for help() and inspect. With METH_CLASS the class arrives as first argument, which the
// functions leave unused. The empty entry ends the table.
PyMethodDef workbook_methods[] = {
    py::method_entry("from_object", &py::function<from_object_signature, from_object, Object, Bool<false>>,
                     "from_object($cls, path_or_filelike, load_tables=False)\n--\n\n", METH_CLASS),
    py::method_entry("from_path", &py::function<from_path_signature, from_path, Object, Bool<false>>,
                     "from_path($cls, path, load_tables=False)\n--\n\n", METH_CLASS),
    py::method_entry("from_filelike", &py::function<from_filelike_signature, from_filelike, Object, Bool<false>>,
                     "from_filelike($cls, filelike, load_tables=False)\n--\n\n", METH_CLASS),
    py::method_entry("get_sheet_by_name",
                     &py::method<Workbook, Access::Exclusive, sheet_by_name_signature, get_sheet_by_name, py::arg::Str>,
                     "get_sheet_by_name($self, name)\n--\n\n"),
    py::method_entry("get_sheet_by_index",
                     &py::method<Workbook, Access::Exclusive, sheet_by_index_signature, get_sheet_by_index,
                                 py::arg::Index>,
                     "get_sheet_by_index($self, index)\n--\n\n"),
    py::method_entry("get_table_by_name",
                     &py::method<Workbook, Access::Exclusive, table_by_name_signature, get_table_by_name, py::arg::Str>,
                     "get_table_by_name($self, name)\n--\n\n"),
    py::method_entry("close", &py::method_noargs<Workbook, Access::Exclusive, close_workbook>, "close($self)\n--\n\n"),
    py::method_entry("__enter__", &py::method_noargs<Workbook, Access::None, enter>, "__enter__($self)\n--\n\n"),
    py::method_entry("__exit__",
                     &py::method<Workbook, Access::Exclusive, exit_signature, exit_workbook, Object, Object, Object>,
                     "__exit__($self, _exc_type, _exc_value, _traceback)\n--\n\n"),
    {},
};

// No Py_tp_new entry: instances come from new_workbook through create_instance, in line with
// Construct::NotFromPython below.
PyType_Slot workbook_slots[] = {
    {Py_tp_dealloc, py::slot(&py::dealloc<Workbook>)},
    {Py_tp_getset, workbook_getset},
    {Py_tp_methods, workbook_methods},
    {Py_tp_repr, py::slot(&py::unary<Workbook, Access::Shared, workbook_repr>)},
    {0, nullptr},
};

PyType_Spec workbook_spec = py::type_spec<Workbook>("LorvaneWorkbook", workbook_slots);
constinit py::OnceObject workbook_type;

PyObject* load_workbook(PyObject*, PyObject* object, bool load_tables) { return open_object(object, load_tables); }

// Must have static storage: the function object made below keeps a pointer to this entry and does
// not copy it.
PyMethodDef load_workbook_def =
    py::method_entry("load_workbook", &py::function<load_workbook_signature, load_workbook, Object, Bool<false>>,
                     "load_workbook(path_or_filelike, load_tables=False)\n--\n\n");

}  // namespace

PyObject* new_load_workbook_function(PyObject* module) {
    py::Ref module_name = py::Ref::steal(PyModule_GetNameObject(module));
    if (!module_name) return nullptr;
    // The module becomes the function's self argument and the name its __module__. The function
    // object takes its own references to both, so module_name may be released on return.
    return PyCFunction_NewEx(&load_workbook_def, module, module_name.get());
}

}  // namespace lorvane::module

namespace lorvane::py {

template <>
PyTypeObject* type_object<module::Workbook>() {
    // The type is created on first use and the same object is returned afterwards.
    return reinterpret_cast<PyTypeObject*>(module::workbook_type.get_or_init(
        [] { return create_type(module::workbook_spec, Construct::NotFromPython); }));
}

}  // namespace lorvane::py
