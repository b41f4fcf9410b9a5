/*
 * Binds the arguments of a Python call to named parameter slots and converts single arguments to
 * C++ values. Both binders first place the positional arguments, then the keywords, then check the
 * counts, and leave one borrowed pointer per parameter in the caller's array, null where nothing
 * was given. The converters then take one such pointer each, with a context that names the
 * function and argument for messages. A false result means that a Python exception is set, so the
 * caller must return its error value at once.
 */
#include "binding/args.hpp"

#include <cstring>
#include <string>

#include "binding/ref.hpp"

namespace lorvane::py {

namespace {

// Places one keyword argument; the interpreter's checks for a Python function.
bool place_keyword(const ParameterList& params, PyObject* key, PyObject* value,
                   PyObject** out) {
    if (!PyUnicode_Check(key)) {
        PyErr_Format(PyExc_TypeError, "%s() keywords must be strings", params.qualname);
        return false;
    }
    for (std::size_t i = 0; i < params.names.size(); ++i) {
        if (PyUnicode_CompareWithASCIIString(key, params.names[i]) != 0) continue;
        // A filled slot means that a positional argument or an earlier keyword already took this
        // parameter: for parameters a and b, a call with 1 and a=2 fails here.
        if (out[i] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'",
                         params.qualname, params.names[i]);
            return false;
        }
        out[i] = value;
        return true;
    }
    PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", params.qualname,
                 key);
    return false;
}

// Returns false in all cases, so that a caller can return the call itself. With 1 required of 3
// parameters and 4 given, the text reads "takes from 1 to 3 positional arguments but 4 were
// given"; the singular is used only for a fixed count of one.
bool too_many_positional(const ParameterList& params, Py_ssize_t given) {
    const std::size_t count = params.names.size();
    std::string takes;
    bool plural = true;
    if (params.required < count) {
        takes = "from " + std::to_string(params.required) + " to " + std::to_string(count);
    } else {
        takes = std::to_string(count);
        plural = count != 1;
    }
    PyErr_Format(PyExc_TypeError, "%s() takes %s positional argument%s but %zd %s given",
                 params.qualname, takes.c_str(), plural ? "s" : "", given,
                 given == 1 ? "was" : "were");
    return false;
}

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'", as the interpreter lists them.
bool missing_arguments(const ParameterList& params, PyObject* const* out) {
    std::string list;
    std::size_t missing = 0;
    // The missing names are counted before the list is built, because the separator depends on the
    // total: two names are joined by "and" alone, while three or more take commas, with one before
    // the "and".
    for (std::size_t i = 0; i < params.required; ++i)
        if (out[i] == nullptr) ++missing;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < params.required; ++i) {
        if (out[i] != nullptr) continue;
        ++seen;
        if (seen > 1) {
            if (missing == 2)
                list += " and ";
            else if (seen == missing)
                list += ", and ";
            else
                list += ", ";
        }
        list += '\'';
        list += params.names[i];
        list += '\'';
    }
    PyErr_Format(PyExc_TypeError, "%s() missing %zu required positional argument%s: %s",
                 params.qualname, missing, missing == 1 ? "" : "s", list.c_str());
    return false;
}

// After the keywords: the positional count, then the required arguments.
bool check_counts(const ParameterList& params, Py_ssize_t nargs, PyObject* const* out) {
    // This tests the full count passed by the caller, since place_positional drops the surplus
    // without an error.
    if (static_cast<std::size_t>(nargs) > params.names.size())
        return too_many_positional(params, nargs);
    // Only the first params.required slots must be filled. A later slot may stay null, which tells
    // the caller that the optional argument was not given.
    for (std::size_t i = 0; i < params.required; ++i)
        if (out[i] == nullptr) return missing_arguments(params, out);
    return true;
}

void place_positional(const ParameterList& params, PyObject* const* args, Py_ssize_t nargs,
                      PyObject** out) {
    const std::size_t count = params.names.size();
    // All slots are cleared first because the later steps read null as "not given". Surplus
    // arguments are not stored, so the array needs just one slot per parameter.
    for (std::size_t i = 0; i < count; ++i) out[i] = nullptr;
    const std::size_t given = static_cast<std::size_t>(nargs) < count ? static_cast<std::size_t>(nargs)
                                                                      : count;
    for (std::size_t i = 0; i < given; ++i) out[i] = args[i];
}

bool out_of_range(const ArgContext& ctx, std::uint64_t max) noexcept {
    PyErr_Format(PyExc_OverflowError, "%s() argument '%s' is out of range (0 to %llu)",
                 ctx.function, ctx.name, static_cast<unsigned long long>(max));
    return false;
}

// NumPy's boolean scalar type is a static type whose qualified name is
// "numpy.bool_" (NumPy 1) or "numpy.bool" (NumPy 2).  A class written in
// Python cannot take such a name (its tp_name is the bare class name), and
// the type cannot be subclassed, so the exact name identifies it.
bool is_numpy_bool(PyTypeObject* type) noexcept {
    // Classes created by a Python class statement are heap types, so they are ruled out before
    // their name is looked at.
    if (PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE)) return false;
    const char* name = type->tp_name;
    return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

}  // namespace

// The values of the keywords follow the positional ones in args, in the order of kwnames: with
// nargs 2, the first keyword's value is args[2]. nargs must be the plain count, without the
// vectorcall offset flag. The pointers left in out are borrowed and live only as long as the
// caller's arguments.
bool bind_fastcall(const ParameterList& params, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames, PyObject** out) {
    place_positional(params, args, nargs, out);
    if (kwnames != nullptr) {
        const Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t i = 0; i < count; ++i)
            if (!place_keyword(params, PyTuple_GET_ITEM(kwnames, i), args[nargs + i], out))
                return false;
    }
    return check_counts(params, nargs, out);
}

bool bind_tuple(const ParameterList& params, PyObject* args, PyObject* kwargs,
                PyObject** out) {
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    // The tuple's item array has the same layout as a fastcall argument array, so both binders
    // share this step. The access is unchecked: args must be a real tuple.
    place_positional(params, reinterpret_cast<PyTupleObject*>(args)->ob_item, nargs, out);
    if (kwargs != nullptr) {
        Py_ssize_t pos = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(kwargs, &pos, &key, &value))
            if (!place_keyword(params, key, value, out)) return false;
    }
    return check_counts(params, nargs, out);
}

// None is named as such, since its type name would read "NoneType". The false result lets a
// converter return the call directly.
bool argument_type_error(const ArgContext& ctx, const char* expected, PyObject* got) noexcept {
    PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be %s, not %s", ctx.function, ctx.name,
                 expected, got == Py_None ? "None" : Py_TYPE(got)->tp_name);
    return false;
}

bool convert_bool(PyObject* arg, const ArgContext& ctx, bool& out) noexcept {
    // True and False are single objects, so comparing pointers is enough. Integers such as 0 and 1
    // are refused, not tested for truth.
    if (arg == Py_True || arg == Py_False) {
        out = arg == Py_True;
        return true;
    }
    if (is_numpy_bool(Py_TYPE(arg))) {
        const int truth = PyObject_IsTrue(arg);
        if (truth < 0) return false;
        out = truth != 0;
        return true;
    }
    return argument_type_error(ctx, "bool", arg);
}

bool convert_str(PyObject* arg, const ArgContext& ctx, std::string_view& out) noexcept {
    if (!PyUnicode_Check(arg)) return argument_type_error(ctx, "str", arg);
    Py_ssize_t size = 0;
    // The view points into the UTF-8 form held by the str object, so it must not outlive that
    // object. Taking the size from the call keeps embedded null characters. A null result means
    // the text cannot be encoded, for example because of a lone surrogate, and the exception is
    // already set.
    const char* text = PyUnicode_AsUTF8AndSize(arg, &size);
    if (text == nullptr) return false;
    out = std::string_view(text, static_cast<std::size_t>(size));
    return true;
}

bool convert_unsigned(PyObject* arg, const ArgContext& ctx, std::uint64_t max,
                      std::uint64_t& out) noexcept {
    // Owns the integer made by __index__. It is declared outside the branch because number points
    // to that integer until the end of the function.
    Ref index;
    PyObject* number = arg;
    if (!PyLong_Check(arg)) {
        if (!PyIndex_Check(arg)) return argument_type_error(ctx, "int", arg);
        index = Ref::steal(PyNumber_Index(arg));
        if (!index) return false;  // raised by the object's __index__
        number = index.get();
    }
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(number, &overflow);
    // The value -1 is also a legal result, so only a pending exception marks it as a failure.
    if (value == -1 && overflow == 0 && PyErr_Occurred()) return false;
    if (overflow < 0 || (overflow == 0 && value < 0)) return out_of_range(ctx, max);
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    // Values from 2^63 to 2^64 - 1 overflow the signed type but fit the unsigned one, so they are
    // read again; 2^63 arrives here and becomes 9223372036854775808. The magnitude taken from the
    // signed value is replaced in that case.
    if (overflow > 0) {
        const unsigned long long wide = PyLong_AsUnsignedLongLong(number);
        if (wide == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
            if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
            // From 2^64 up, the interpreter's own overflow error is cleared and replaced by one
            // naming the function, the argument and the allowed range.
            PyErr_Clear();
            return out_of_range(ctx, max);
        }
        magnitude = wide;
    }
    if (magnitude > max) return out_of_range(ctx, max);
    out = magnitude;
    return true;
}

}  // namespace lorvane::py
