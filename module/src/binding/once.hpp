#pragma once
// Once-cells for the process-wide objects: type objects, exception classes,
// enumeration members, interned names, imported C APIs.  Each is created on
// first use and kept until the process ends (never freed, never per module
// instance).
//
// The creation runs with the interpreter lock held and may itself let the
// lock go (an import, a garbage collection running a finaliser), so two
// threads can both find a cell empty and both create a value.  There is no
// mutex: waiting for one while holding the interpreter lock could deadlock
// against the thread that is creating.  Instead the first value stored wins
// (compare-and-swap) and the loser drops its own value and uses the winner's.
// Declare cells `constinit` at namespace scope: they are then initialised
// before any code runs, with no hidden guard variable.

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "binding/python.hpp"

namespace lorvane::py {

// A process-wide Python object.
class OnceObject {
public:
    constexpr OnceObject() noexcept = default;
    OnceObject(const OnceObject&) = delete;
    OnceObject& operator=(const OnceObject&) = delete;

    // The object (borrowed: the cell keeps it alive), creating it with
    // init() on first use; init returns a new reference, or nullptr with an
    // exception set, which is passed on (the cell stays empty, a later call
    // tries again).
    template <class Init>
    PyObject* get_or_init(Init&& init) {
        if (PyObject* ready = value_.load(std::memory_order_acquire)) return ready;
        PyObject* made = std::forward<Init>(init)();
        if (made == nullptr) return nullptr;
        PyObject* expected = nullptr;
        if (value_.compare_exchange_strong(expected, made, std::memory_order_acq_rel,
                                           std::memory_order_acquire))
            return made;
        Py_DECREF(made);
        return expected;
    }

    PyObject* get() const noexcept { return value_.load(std::memory_order_acquire); }

private:
    std::atomic<PyObject*> value_{nullptr};
};

// A process-wide value of any type (several objects that must be made
// together, a C API table).
template <class T>
class OnceCell {
public:
    constexpr OnceCell() noexcept = default;
    OnceCell(const OnceCell&) = delete;
    OnceCell& operator=(const OnceCell&) = delete;

    // init returns std::optional<T>; std::nullopt means an exception is set.
    template <class Init>
    const T* get_or_init(Init&& init) {
        if (const T* ready = value_.load(std::memory_order_acquire)) return ready;
        std::optional<T> made = std::forward<Init>(init)();
        if (!made) return nullptr;
        auto fresh = std::make_unique<const T>(std::move(*made));
        const T* expected = nullptr;
        if (value_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel,
                                           std::memory_order_acquire))
            return fresh.release();
        return expected;  // fresh, the loser's value, is dropped here with the lock held
    }

    const T* get() const noexcept { return value_.load(std::memory_order_acquire); }

private:
    std::atomic<const T*> value_{nullptr};
};

// An interned str made once, for attribute and method names.
class InternedName {
public:
    constexpr explicit InternedName(const char* text) noexcept : text_(text) {}

    // Borrowed; nullptr with an exception set when it cannot be made.
    PyObject* get() {
        return cell_.get_or_init([this] { return PyUnicode_InternFromString(text_); });
    }

private:
    const char* text_;
    OnceObject cell_;
};

}  // namespace lorvane::py
