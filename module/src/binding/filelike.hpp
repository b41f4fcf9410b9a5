#pragma once
// The file-object adapter: reads a Python file-like object to its end, for
// the library to parse from memory.
//
//   auto file = py::FileLike::wrap(object);           // lock held
//   if (!file) return nullptr;                        // TypeError is set
//   auto bytes = py::without_gil([&](py::GilRelease& released) {
//       return file->read_to_end(released);
//   });
//   if (!bytes) return nullptr;                       // the exception is set
//
// wrap checks, in this order, that the object has a read and a seek method
// (TypeError "Object does not have a .read() method." and likewise for
// .seek()), and whether it is a text stream (an instance of io.TextIOBase).
// read_to_end calls read(n) until it returns an empty result, taking the
// interpreter lock back for each call and releasing it in between; the bytes
// are those from the object's current position to its end (seek is never
// called).  A text stream's str results are taken in their UTF-8 encoding.
//
// The adapter borrows the object: the caller keeps it alive (an argument of
// the running call is), and the adapter owns no reference, so nothing of it
// needs the lock when it is dropped.

#include <cstdint>
#include <optional>
#include <vector>

#include "binding/gil.hpp"
#include "binding/python.hpp"

namespace lorvane::py {

class FileLike {
public:
    // With the lock held.  std::nullopt with an exception set.
    static std::optional<FileLike> wrap(PyObject* object) noexcept;

    // With the lock released (inside without_gil).  std::nullopt when
    // reading failed; the exception is then set in this thread's state,
    // where it stays until the released section ends and the call returns
    // it.  An exception raised by the object's read is that same exception
    // instance; a result of the wrong type raises TypeError; running out of
    // memory raises MemoryError.
    std::optional<std::vector<std::uint8_t>> read_to_end(GilRelease& released) const;

    bool is_text() const noexcept { return text_; }

private:
    FileLike(PyObject* object, bool text) noexcept : object_(object), text_(text) {}

    PyObject* object_;
    bool text_;
};

}  // namespace lorvane::py
