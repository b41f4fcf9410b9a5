#pragma once
// The boundary between the interpreter and C++.  Every function the
// interpreter calls (module function, method, getter, type slot, the module's
// execution step) runs its body through call_guarded, so no C++ exception
// ever unwinds into the interpreter:
//   - an internal fault (lorvane::InternalFault, a broken invariant) and any
//     other C++ exception are raised as the module's fault exception, a
//     BaseException subclass named "python_lorvane.InternalFault", carrying
//     the exception's message; an exception already set at that moment
//     becomes its __context__;
//   - std::bad_alloc is raised as MemoryError;
//   - should even that fail, the process ends with
//     "uncaught panic at ffi boundary".
// The wrappers of classes.hpp build on this; a hand-written entry point
// calls it directly.

#include <type_traits>
#include <utility>

#include "binding/python.hpp"

namespace lorvane::py {

// The fault exception class (borrowed, process-wide), created on first use;
// nullptr with an exception set when the interpreter refuses to create it.
PyObject* fault_exception_class() noexcept;

// Sets the fault exception with message (UTF-8; invalid bytes replaced).
// A pending exception becomes its __context__.
void raise_fault(const char* message) noexcept;

namespace detail {
// Turns the exception being handled into a Python exception (see above).
void raise_current_exception() noexcept;

template <class R>
constexpr R error_result() noexcept {
    if constexpr (std::is_pointer_v<R>)
        return nullptr;
    else
        return static_cast<R>(-1);  // int slots, Py_ssize_t lengths, Py_hash_t
}
}  // namespace detail

// Runs body() and returns its result; a C++ exception becomes a Python
// exception and the slot's error result (nullptr, or -1 for integer slots).
template <class F>
auto call_guarded(F&& body) noexcept -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    static_assert(std::is_pointer_v<R> || std::is_integral_v<R>,
                  "an entry point returns an object pointer or an integer status");
    try {
        return std::forward<F>(body)();
    } catch (...) {
        detail::raise_current_exception();
        return detail::error_result<R>();
    }
}

// The exception set in this thread's state, taken out of it as one
// normalised instance (a new reference), or nullptr when none is set.
PyObject* take_raised_exception() noexcept;
// Sets exception (stealing the reference) as the raised exception.
void set_raised_exception(PyObject* exception) noexcept;

}  // namespace lorvane::py
