#pragma once
// Releasing the interpreter lock around long work.
//
//   auto result = py::without_gil([&] { return read_sheet(reader, name); });
//
// runs the lambda with the lock released and takes it back before the result
// is handed on, also when the lambda throws.  Inside, no Python object may be
// touched, no reference dropped and no exception set, with one exception: a
// lambda that takes a `GilRelease&` may run a nested piece of work with the
// lock held again through `released.with_gil([&] { ... })` (the file-object
// adapter calls the object's read method that way).
//
// These two are the module's only way to give up the lock:
// tests/python/test_capi_hygiene.py checks that no other file calls the
// interpreter's thread-state functions, and that the body of a without_gil
// lambda uses the C API only inside with_gil.

#include <type_traits>
#include <utility>

#include "binding/python.hpp"

namespace lorvane::py {

class GilRelease {
public:
    GilRelease() noexcept : saved_(PyEval_SaveThread()) {}
    ~GilRelease() { PyEval_RestoreThread(saved_); }
    GilRelease(const GilRelease&) = delete;
    GilRelease& operator=(const GilRelease&) = delete;

    // Runs fn with the lock held again and gives it back afterwards (also
    // when fn throws).  An exception that fn sets stays set in this thread's
    // state while the lock is released; the caller reports it once the
    // released section has ended.
    template <class F>
    decltype(auto) with_gil(F&& fn) {
        Reacquired held(saved_);
        return std::forward<F>(fn)();
    }

private:
    class Reacquired {
    public:
        explicit Reacquired(PyThreadState*& saved) noexcept : saved_(saved) {
            PyEval_RestoreThread(saved_);
        }
        ~Reacquired() { saved_ = PyEval_SaveThread(); }
        Reacquired(const Reacquired&) = delete;
        Reacquired& operator=(const Reacquired&) = delete;

    private:
        PyThreadState*& saved_;
    };

    PyThreadState* saved_;
};

// Runs fn() or fn(GilRelease&) with the interpreter lock released.  The
// result is built before the lock is taken back and handed on after.
template <class F>
decltype(auto) without_gil(F&& fn) {
    GilRelease released;
    if constexpr (std::is_invocable_v<F, GilRelease&>)
        return std::forward<F>(fn)(released);
    else
        return std::forward<F>(fn)();
}

}  // namespace lorvane::py
