#include "binding/filelike.hpp"

#include <cstddef>

#include "binding/once.hpp"
#include "binding/ref.hpp"

namespace lorvane::py {

namespace {

constinit InternedName read_name{"read"};
constinit InternedName seek_name{"seek"};
constinit OnceObject text_io_base;

// PERF NOTES: each read call copies its chunk twice (into the bytes object,
// then into the buffer); growing the request to 8 MiB keeps the number of
// calls, and of lock round trips, logarithmic in the size for small inputs
// and about one per 8 MiB for large ones.
constexpr std::size_t first_chunk = 64 * 1024;
constexpr std::size_t largest_chunk = 8 * 1024 * 1024;

PyObject* text_io_base_class() {
    return text_io_base.get_or_init([]() -> PyObject* {
        Ref io = Ref::steal(PyImport_ImportModule("io"));
        if (!io) return nullptr;
        return PyObject_GetAttrString(io.get(), "TextIOBase");
    });
}

bool has_method(PyObject* object, InternedName& name, const char* missing) {
    PyObject* key = name.get();
    if (key == nullptr) return false;
    Ref method = Ref::steal(PyObject_GetAttr(object, key));
    if (method) return true;
    PyErr_Clear();
    PyErr_SetString(PyExc_TypeError, missing);
    return false;
}

enum class ReadStep : unsigned char { More, End, Failed };

// One read(n) call, with the lock held; appends what it returned.
ReadStep read_once(PyObject* object, bool text, std::size_t request,
                   std::vector<std::uint8_t>& out) {
    PyObject* name = read_name.get();
    if (name == nullptr) return ReadStep::Failed;
    Ref size = Ref::steal(PyLong_FromSize_t(request));
    if (!size) return ReadStep::Failed;
    Ref got = Ref::steal(PyObject_CallMethodOneArg(object, name, size.get()));
    if (!got) return ReadStep::Failed;  // the object's own exception, unchanged
    const char* data = nullptr;
    Py_ssize_t length = 0;
    if (text) {
        if (!PyUnicode_Check(got.get())) {
            PyErr_Format(PyExc_TypeError, "read() of a text stream returned %s, not str",
                         Py_TYPE(got.get())->tp_name);
            return ReadStep::Failed;
        }
        data = PyUnicode_AsUTF8AndSize(got.get(), &length);
        if (data == nullptr) return ReadStep::Failed;
    } else {
        if (!PyBytes_Check(got.get())) {
            PyErr_Format(PyExc_TypeError, "read() returned %s, not bytes",
                         Py_TYPE(got.get())->tp_name);
            return ReadStep::Failed;
        }
        data = PyBytes_AS_STRING(got.get());
        length = PyBytes_GET_SIZE(got.get());
    }
    if (length == 0) return ReadStep::End;
    out.insert(out.end(), data, data + length);
    return ReadStep::More;
}

}  // namespace

std::optional<FileLike> FileLike::wrap(PyObject* object) noexcept {
    if (!has_method(object, read_name, "Object does not have a .read() method.")) return std::nullopt;
    if (!has_method(object, seek_name, "Object does not have a .seek() method.")) return std::nullopt;
    PyObject* text_base = text_io_base_class();
    if (text_base == nullptr) return std::nullopt;
    const int text = PyObject_IsInstance(object, text_base);
    if (text < 0) return std::nullopt;
    return FileLike(object, text == 1);
}

std::optional<std::vector<std::uint8_t>> FileLike::read_to_end(GilRelease& released) const {
    std::vector<std::uint8_t> bytes;
    std::size_t request = first_chunk;
    for (;;) {
        const ReadStep step =
            released.with_gil([&] { return read_once(object_, text_, request, bytes); });
        if (step == ReadStep::Failed) return std::nullopt;
        if (step == ReadStep::End) return bytes;
        if (request < largest_chunk) request *= 2;
    }
}

}  // namespace lorvane::py
