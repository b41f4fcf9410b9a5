#pragma once
// Argument binding and conversion for entry points with parameters.
//
// A Signature names the function as its messages show it (the qualified
// name, "LorvaneSheet.to_python") and its parameters in order; the first
// `required` of them must be given, the rest are optional.  Every parameter
// may be given by position or by keyword.  Binding fails with the TypeError
// texts the interpreter uses for a Python function of the same signature:
//   "f() got an unexpected keyword argument 'x'"
//   "f() got multiple values for argument 'a'"
//   "f() takes from 1 to 2 positional arguments but 3 were given"
//   "f() missing 2 required positional arguments: 'a' and 'b'"
// checked in the interpreter's order (keywords, then the positional count,
// then missing arguments).
//
// Converters turn one bound argument into a C++ value.  A failure raises
// TypeError (or OverflowError for an integer out of range) whose message
// names the function and the argument, e.g.
//   "LorvaneSheet.to_python() argument 'nrows' must be int or None, not str".
// An exception raised by the argument itself (its __index__, its UTF-8
// encoding) is passed on as it is.  A converter is a type with
//   using type = ...;  static bool convert(PyObject*, const ArgContext&, type&);
// and, for an optional parameter, `static type absent()`: the value used
// when the argument is not given.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "binding/python.hpp"

namespace lorvane::py {

template <std::size_t N>
struct Signature {
    template <std::size_t M>
        requires(M == N)
    constexpr Signature(const char* qualified_name, const char* const (&parameter_names)[M],
                        std::size_t required_count)
        : qualname(qualified_name), required(required_count) {
        for (std::size_t i = 0; i < N; ++i) names[i] = parameter_names[i];
    }
    // A signature without parameters.
    constexpr explicit Signature(const char* qualified_name)
        requires(N == 0)
        : qualname(qualified_name), required(0) {}

    static constexpr std::size_t size = N;
    const char* qualname;
    std::array<const char*, N> names{};
    std::size_t required;
};
template <std::size_t M>
Signature(const char*, const char* const (&)[M], std::size_t) -> Signature<M>;
Signature(const char*)->Signature<0>;

// What binding needs of a signature, without its size.
struct ParameterList {
    const char* qualname;
    std::span<const char* const> names;
    std::size_t required;

    template <std::size_t N>
    constexpr ParameterList(const Signature<N>& s) noexcept  // NOLINT: implicit on purpose
        : qualname(s.qualname), names(s.names), required(s.required) {}
};

// Binds a fast call (METH_FASTCALL | METH_KEYWORDS) into out (one slot per
// parameter, nullptr when not given; borrowed references).  Returns false
// with TypeError set.
bool bind_fastcall(const ParameterList& params, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames, PyObject** out);
// The same for a tuple and a dict (tp_new); kwargs may be nullptr.
bool bind_tuple(const ParameterList& params, PyObject* args, PyObject* kwargs,
                PyObject** out);

struct ArgContext {
    const char* function;  // the qualified name
    const char* name;      // the parameter
};

// Raises TypeError "{function}() argument '{name}' must be {expected}, not {type}".
bool argument_type_error(const ArgContext& ctx, const char* expected, PyObject* got) noexcept;

// A Python bool; also a NumPy boolean (numpy.bool_, or numpy.bool in NumPy 2),
// recognised by its type's name so that NumPy is never imported.  Any other
// object, an int included, is refused.
bool convert_bool(PyObject* arg, const ArgContext& ctx, bool& out) noexcept;
// A str (or subclass), as UTF-8 borrowed from the object; it lives as long as
// the argument, that is for the whole call.  A str that cannot be encoded
// (lone surrogates) raises the interpreter's UnicodeEncodeError.
bool convert_str(PyObject* arg, const ArgContext& ctx, std::string_view& out) noexcept;
// An integer (an int, a bool or an object with __index__) in 0..max.
bool convert_unsigned(PyObject* arg, const ArgContext& ctx, std::uint64_t max,
                      std::uint64_t& out) noexcept;

namespace arg {

// Any object, borrowed.
struct Object {
    using type = PyObject*;
    static bool convert(PyObject* a, const ArgContext&, type& out) noexcept {
        out = a;
        return true;
    }
};

template <bool Default>
struct Bool {
    using type = bool;
    static constexpr type absent() noexcept { return Default; }
    static bool convert(PyObject* a, const ArgContext& ctx, type& out) noexcept {
        return convert_bool(a, ctx, out);
    }
};

struct Str {
    using type = std::string_view;
    static bool convert(PyObject* a, const ArgContext& ctx, type& out) noexcept {
        return convert_str(a, ctx, out);
    }
};

// A non-negative machine-size integer.
struct Index {
    using type = std::size_t;
    static bool convert(PyObject* a, const ArgContext& ctx, type& out) noexcept {
        std::uint64_t v = 0;
        if (!convert_unsigned(a, ctx, SIZE_MAX, v)) return false;
        out = static_cast<std::size_t>(v);
        return true;
    }
};

// None, or an integer in 0..4294967295; None when not given.
struct OptionalU32 {
    using type = std::optional<std::uint32_t>;
    static constexpr type absent() noexcept { return std::nullopt; }
    static bool convert(PyObject* a, const ArgContext& ctx, type& out) noexcept {
        if (a == Py_None) {
            out = std::nullopt;
            return true;
        }
        if (!PyLong_Check(a) && !PyIndex_Check(a))
            return argument_type_error(ctx, "int or None", a);
        std::uint64_t v = 0;
        if (!convert_unsigned(a, ctx, UINT32_MAX, v)) return false;
        out = static_cast<std::uint32_t>(v);
        return true;
    }
};

}  // namespace arg

}  // namespace lorvane::py
