#pragma once
// Classes of the module: heap types built once from type specifications,
// whose instances carry a borrow flag and one C++ payload, and the wrappers
// that make every member an entry point of the same shape:
//   1. entered with the interpreter lock held;
//   2. bind the arguments, take the borrow on self the member needs, convert
//      the arguments in their declared order (any failure raises without
//      running the body);
//   3. run the body; C++ exceptions become Python exceptions (entry.hpp);
//   4. give the borrow back on every path and return the result.
//
// A class is a payload type P plus a specialisation of type_object<P>() that
// returns its type object (from a OnceObject).  Bodies receive the payload
// and, when their first parameter is `PyObject*`, the object itself first:
//
//   PyObject* sheet_repr(const Sheet& sheet);                  // __repr__
//   PyObject* enter(PyObject* self, Workbook&);               // returns self
//
// and return a new reference (PyObject* or Ref), or nullptr with an
// exception set.  See the wrappers below for each kind of member.

#include <cstddef>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "binding/args.hpp"
#include "binding/borrow.hpp"
#include "binding/entry.hpp"
#include "binding/python.hpp"
#include "binding/ref.hpp"

namespace lorvane::py {

// The memory layout of every instance: the object header, the borrow flag
// and the payload (constructed in place after allocation, destroyed before
// the memory is freed).
template <class P>
struct Instance {
    PyObject_HEAD
    BorrowFlag borrow;
    alignas(P) unsigned char storage[sizeof(P)];

    P& payload() noexcept { return *std::launder(reinterpret_cast<P*>(storage)); }
};

template <class P>
Instance<P>* instance_of(PyObject* object) noexcept {
    return reinterpret_cast<Instance<P>*>(object);
}

// The class's type object, borrowed and process-wide; nullptr with an
// exception set when it cannot be created.  Declared here, defined by each
// class (an explicit specialisation next to its payload).
template <class P>
PyTypeObject* type_object();

// The instance when object is one of the class (the classes cannot be
// subclassed, so the check is exact), else nullptr.  No exception is set.
// May throw std::bad_alloc while the class is first created.
template <class P>
Instance<P>* downcast(PyObject* object) {
    PyTypeObject* type = type_object<P>();
    if (type == nullptr) {
        PyErr_Clear();  // a class that does not exist has no instances
        return nullptr;
    }
    return Py_IS_TYPE(object, type) ? instance_of<P>(object) : nullptr;
}

// A new instance of type whose payload is P(args...); nullptr with an
// exception set.  A payload constructor that throws frees the memory and
// passes the exception on.
template <class P, class... A>
PyObject* create_instance_of(PyTypeObject* type, A&&... args) {
    PyObject* object = type->tp_alloc(type, 0);
    if (object == nullptr) return nullptr;
    Instance<P>* self = instance_of<P>(object);
    new (&self->borrow) BorrowFlag();
    try {
        new (self->storage) P(std::forward<A>(args)...);
    } catch (...) {
        if (PyType_IS_GC(type)) PyObject_GC_UnTrack(object);
        type->tp_free(object);
        Py_DECREF(type);
        throw;
    }
    return object;
}

template <class P, class... A>
PyObject* create_instance(A&&... args) {
    PyTypeObject* type = type_object<P>();
    if (type == nullptr) return nullptr;
    return create_instance_of<P>(type, std::forward<A>(args)...);
}

// tp_dealloc, in the order of CPython's own heap types: untrack (for a
// class with garbage-collector support), clear (destroy the payload), free,
// then drop the instance's reference to its heap type.
template <class P>
void dealloc(PyObject* object) noexcept {
    PyTypeObject* type = Py_TYPE(object);
    if (PyType_IS_GC(type)) PyObject_GC_UnTrack(object);
    instance_of<P>(object)->payload().~P();
    type->tp_free(object);
    Py_DECREF(type);
}

// Whether the class may be instantiated from Python.
enum class Construct : unsigned char { FromPython, NotFromPython };

// Creates the type object of spec (a new reference; nullptr with an
// exception set).  Immutable (no attribute may be set on the class) and not
// subclassable; a class without constructor refuses instantiation with the
// interpreter's "cannot create '...' instances".  A bare spec name stays
// the type's name; its __module__ is "builtins".
PyObject* create_type(PyType_Spec& spec, Construct construct);

// Adds a class attribute to a type created by create_type (the enumeration
// members): borrowed value; false with an exception set.
bool add_class_attribute(PyTypeObject* type, const char* name, PyObject* value) noexcept;

template <class P>
PyType_Spec type_spec(const char* name, PyType_Slot* slots) noexcept {
    return PyType_Spec{name, static_cast<int>(sizeof(Instance<P>)), 0, Py_TPFLAGS_DEFAULT,
                       slots};
}

// Slot, method and property table entries.  The function pointers are the
// wrappers below (tests/python/test_capi_hygiene.py checks that no table
// entry bypasses them).
template <class F>
void* slot(F* function) noexcept {
    return reinterpret_cast<void*>(function);
}

using FastcallFunction = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
using NoArgsFunction = PyObject* (*)(PyObject*, PyObject*);
using GetterFunction = PyObject* (*)(PyObject*, void*);

// flags may add METH_CLASS (class methods: self is the class).
inline PyMethodDef method_entry(const char* name, FastcallFunction f, const char* doc,
                                int flags = 0) noexcept {
    return PyMethodDef{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f)),
                       METH_FASTCALL | METH_KEYWORDS | flags, doc};
}
inline PyMethodDef method_entry(const char* name, NoArgsFunction f, const char* doc,
                                int flags = 0) noexcept {
    return PyMethodDef{name, f, METH_NOARGS | flags, doc};
}
inline PyGetSetDef getter_entry(const char* name, GetterFunction f, const char* doc) noexcept {
    return PyGetSetDef{name, f, nullptr, doc, nullptr};
}

namespace detail {

inline PyObject* as_result(PyObject* r) noexcept { return r; }
inline PyObject* as_result(Ref r) noexcept { return r.release(); }

template <auto Body, class P, class... V>
PyObject* invoke_body(PyObject* self, P& payload, V&&... values) {
    if constexpr (std::is_invocable_v<decltype(Body), PyObject*, P&, V...>)
        return as_result(Body(self, payload, std::forward<V>(values)...));
    else
        return as_result(Body(payload, std::forward<V>(values)...));
}

template <class Conv>
bool convert_one(const ParameterList& params, std::size_t index, PyObject* arg,
                 typename Conv::type& out) {
    if (arg == nullptr) {
        if constexpr (requires { Conv::absent(); }) out = Conv::absent();
        return true;  // a required argument is never absent after binding
    }
    return Conv::convert(arg, ArgContext{params.qualname, params.names[index]}, out);
}

// Converts the bound arguments in order and calls call(values...).
template <class... Conv, std::size_t... I, class Call>
PyObject* convert_then(const ParameterList& params, PyObject* const* bound,
                       std::index_sequence<I...>, Call&& call) {
    std::tuple<typename Conv::type...> values{};
    bool ok = true;
    ((ok = ok && convert_one<Conv>(params, I, bound[I], std::get<I>(values))), ...);
    if (!ok) return nullptr;
    return std::apply(std::forward<Call>(call), std::move(values));
}

// Binds a fast call by Sig, runs before() (the borrow), converts the
// arguments and calls call(values...); nullptr when a step fails.
template <const auto& Sig, class... Conv, class Before, class Call>
PyObject* bind_convert_call(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            Before&& before, Call&& call) {
    static_assert(sizeof...(Conv) == std::remove_cvref_t<decltype(Sig)>::size,
                  "one converter per parameter");
    PyObject* bound[sizeof...(Conv) + 1] = {};
    if (!bind_fastcall(Sig, args, nargs, kwnames, bound) || !before()) return nullptr;
    return convert_then<Conv...>(Sig, bound, std::index_sequence_for<Conv...>{},
                                 std::forward<Call>(call));
}

}  // namespace detail

// A method with parameters (METH_FASTCALL | METH_KEYWORDS):
//   body(P&, Conv::type...) or body(PyObject* self, P&, Conv::type...).
template <class P, Access A, const auto& Sig, auto Body, class... Conv>
PyObject* method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                 PyObject* kwnames) noexcept {
    return call_guarded([&]() -> PyObject* {
        Instance<P>* inst = instance_of<P>(self);
        Borrow borrow;
        return detail::bind_convert_call<Sig, Conv...>(
            args, nargs, kwnames, [&] { return borrow.acquire(inst->borrow, A); },
            [&](auto&&... values) {
                return detail::invoke_body<Body>(self, inst->payload(),
                                                 std::forward<decltype(values)>(values)...);
            });
    });
}

// A method without parameters (METH_NOARGS): body(P&) or body(PyObject*, P&).
template <class P, Access A, auto Body>
PyObject* method_noargs(PyObject* self, PyObject*) noexcept {
    return call_guarded([&]() -> PyObject* {
        Instance<P>* inst = instance_of<P>(self);
        Borrow borrow;
        if (!borrow.acquire(inst->borrow, A)) return nullptr;
        return detail::invoke_body<Body>(self, inst->payload());
    });
}

// A slot of one argument (__repr__, __int__, __iter__, __next__; for
// __next__ a nullptr result without an exception ends the iteration).
template <class P, Access A, auto Body>
PyObject* unary(PyObject* self) noexcept {
    return method_noargs<P, A, Body>(self, nullptr);
}

// A read-only property: body(P&) or body(PyObject*, P&).
template <class P, Access A, auto Body>
PyObject* getter(PyObject* self, void*) noexcept {
    return method_noargs<P, A, Body>(self, nullptr);
}

// __richcmp__ with shared access on self: body(const P&, PyObject* other, int op).
template <class P, auto Body>
PyObject* richcompare(PyObject* self, PyObject* other, int op) noexcept {
    return call_guarded([&]() -> PyObject* {
        Instance<P>* inst = instance_of<P>(self);
        Borrow borrow;
        if (!borrow.acquire(inst->borrow, Access::Shared)) return nullptr;
        return detail::as_result(Body(inst->payload(), other, op));
    });
}

// tp_new with parameters bound like a method's: body(PyTypeObject*,
// Conv::type...), which builds the instance with create_instance_of.
template <const auto& Sig, auto Body, class... Conv>
PyObject* constructor(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    static_assert(sizeof...(Conv) == std::remove_cvref_t<decltype(Sig)>::size,
                  "one converter per parameter");
    return call_guarded([&]() -> PyObject* {
        PyObject* bound[sizeof...(Conv) + 1] = {};
        if (!bind_tuple(Sig, args, kwargs, bound)) return nullptr;
        return detail::convert_then<Conv...>(
            Sig, bound, std::index_sequence_for<Conv...>{}, [&](auto&&... values) {
                return detail::as_result(Body(type, std::forward<decltype(values)>(values)...));
            });
    });
}

// A module-level function or a class method (no borrow; self is the module
// or the class): body(PyObject* self, Conv::type...).
template <const auto& Sig, auto Body, class... Conv>
PyObject* function(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames) noexcept {
    return call_guarded([&]() -> PyObject* {
        return detail::bind_convert_call<Sig, Conv...>(
            args, nargs, kwnames, [] { return true; }, [&](auto&&... values) {
                return detail::as_result(Body(self, std::forward<decltype(values)>(values)...));
            });
    });
}

}  // namespace lorvane::py
