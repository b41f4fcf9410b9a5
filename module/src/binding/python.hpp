#pragma once
// The one way the module includes the interpreter's headers, so every file
// sees the same configuration (Py_ssize_t lengths for "#" formats).

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// Version gates for the few calls newer interpreters added or replaced; the
// module builds against the headers of 3.9 and later.
#define LV_PY_AT_LEAST(major, minor) (PY_VERSION_HEX >= (((major) << 24) | ((minor) << 16)))
