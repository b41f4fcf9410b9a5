#include "binding/classes.hpp"

#include <cstring>
#include <string>

namespace lorvane::py {

PyObject* create_type(PyType_Spec& spec, Construct construct) {
#if LV_PY_AT_LEAST(3, 10)
    spec.flags |= Py_TPFLAGS_IMMUTABLETYPE;
    if (construct == Construct::NotFromPython) spec.flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
#endif
    // A type made from a bare name gets no __module__ at all (reading it
    // raises AttributeError, and 3.12 warns at creation), which breaks
    // pickle, inspect and pydoc.  So the type is made under the name
    // "builtins.<name>", which is how the interpreter reads a bare type name
    // (the module "builtins"), and its tp_name is then set back to the bare
    // name, which messages show.  The qualified name is only read while the
    // type is created.
    PyType_Spec qualified = spec;
    std::string name;
    if (std::strchr(spec.name, '.') == nullptr) {
        name = std::string("builtins.") + spec.name;
        qualified.name = name.c_str();
    }
    PyObject* type = PyType_FromSpec(&qualified);
    if (type == nullptr) return nullptr;
    reinterpret_cast<PyTypeObject*>(type)->tp_name = spec.name;
#if !LV_PY_AT_LEAST(3, 10)
    // Before the flag existed, a type without tp_new was the way.
    if (construct == Construct::NotFromPython) reinterpret_cast<PyTypeObject*>(type)->tp_new = nullptr;
#endif
    return type;
}

bool add_class_attribute(PyTypeObject* type, const char* name, PyObject* value) noexcept {
    // An immutable type refuses setattr, so the dict is filled directly,
    // before the type is handed out; the method cache is told.
    if (PyDict_SetItemString(type->tp_dict, name, value) < 0) return false;
    PyType_Modified(type);
    return true;
}

}  // namespace lorvane::py
