#include "binding/entry.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "binding/once.hpp"
#include "binding/ref.hpp"
#include "platform/fault.hpp"

namespace lorvane::py {

namespace {

constinit OnceObject fault_class;

[[noreturn]] void die_at_boundary() noexcept {
    std::fputs("uncaught panic at ffi boundary\n", stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

PyObject* take_raised_exception() noexcept {
#if LV_PY_AT_LEAST(3, 12)
    return PyErr_GetRaisedException();
#else
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (type == nullptr) return nullptr;
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    return value;
#endif
}

void set_raised_exception(PyObject* exception) noexcept {
#if LV_PY_AT_LEAST(3, 12)
    PyErr_SetRaisedException(exception);
#else
    PyObject* type = new_ref(reinterpret_cast<PyObject*>(Py_TYPE(exception)));
    PyObject* traceback = PyException_GetTraceback(exception);
    PyErr_Restore(type, exception, traceback);
#endif
}

PyObject* fault_exception_class() noexcept {
    return fault_class.get_or_init([] {
        return PyErr_NewExceptionWithDoc(
            "python_lorvane.InternalFault",
            "An internal fault of python_lorvane: a broken invariant of the library, never a "
            "property of the workbook read.  Derives from BaseException so that an `except "
            "Exception` does not hide it.",
            PyExc_BaseException, nullptr);
    });
}

void raise_fault(const char* message) noexcept {
    PyObject* context = take_raised_exception();
    Ref text = Ref::steal(PyUnicode_DecodeUTF8(message, static_cast<Py_ssize_t>(std::strlen(message)),
                                               "replace"));
    PyObject* cls = text ? fault_exception_class() : nullptr;
    if (cls == nullptr || !text) {
        // The interpreter could not even make the class or the text (out of
        // memory): keep what it raised, with the fault's text when possible.
        if (text) {
            PyErr_Clear();
            PyErr_SetObject(PyExc_SystemError, text.get());
        }
    } else {
        PyErr_SetObject(cls, text.get());
    }
    if (context != nullptr) {
        PyObject* raised = take_raised_exception();
        if (raised == nullptr) {
            set_raised_exception(context);
            return;
        }
        PyException_SetContext(raised, context);  // steals context
        set_raised_exception(raised);
    }
}

namespace detail {

void raise_current_exception() noexcept {
    try {
        try {
            throw;
        } catch (const InternalFault& fault) {
            raise_fault(fault.what());
        } catch (const std::bad_alloc&) {
            PyErr_NoMemory();
        } catch (const std::exception& other) {
            raise_fault(other.what());
        } catch (...) {
            raise_fault("unknown C++ exception");
        }
    } catch (...) {
        die_at_boundary();
    }
}

}  // namespace detail

}  // namespace lorvane::py
