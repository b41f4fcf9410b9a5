#pragma once
// Owned references.  A Ref holds one strong reference and drops it when it
// goes out of scope.  Dropping a reference can run arbitrary Python code
// (a __del__, a weakref callback), so a Ref may only be destroyed while this
// thread holds the interpreter lock; nothing in the module keeps a Ref inside
// a section that runs without the lock (see gil.hpp), so there is never a
// deferred drop to settle when a call comes back in.

#include <cassert>
#include <string_view>
#include <utility>

#include "binding/python.hpp"

namespace lorvane::py {

inline void assert_gil_held() noexcept {
#ifndef NDEBUG
    assert(PyGILState_Check());
#endif
}

class Ref {
public:
    constexpr Ref() noexcept = default;
    // Takes over a new reference (the result of a call that returns one);
    // nullptr stays empty.
    static Ref steal(PyObject* object) noexcept { return Ref(object); }
    // Adds a reference to a borrowed object.
    static Ref borrow(PyObject* object) noexcept {
        Py_XINCREF(object);
        return Ref(object);
    }

    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            // The old object is dropped last: its destructor may look at *this.
            Ref old(std::move(*this));
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~Ref() { reset(); }

    void reset() noexcept {
        if (object_ != nullptr) {
            assert_gil_held();
            Py_DECREF(std::exchange(object_, nullptr));
        }
    }

    PyObject* get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // Hands the reference to the caller (a function result, a stealing call).
    [[nodiscard]] PyObject* release() noexcept { return std::exchange(object_, nullptr); }
    // A further reference for the caller; the Ref keeps its own.
    [[nodiscard]] PyObject* new_ref() const noexcept {
        Py_XINCREF(object_);
        return object_;
    }

private:
    explicit Ref(PyObject* object) noexcept : object_(object) {}
    PyObject* object_ = nullptr;
};

// A new reference to a borrowed object (Py_NewRef, which 3.9 lacks).
inline PyObject* new_ref(PyObject* object) noexcept {
    Py_INCREF(object);
    return object;
}

// A str from UTF-8 text.  Invalid sequences become U+FFFD instead of failing,
// so text from a file can never make a getter raise; valid text round-trips.
inline PyObject* str_from_utf8(std::string_view text) noexcept {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

}  // namespace lorvane::py
