#pragma once
// The interpreter's datetime C API, imported once per process on first use
// (the first conversion of a date or time value).  May throw std::bad_alloc
// (the cell's storage), which the entry point turns into MemoryError.

#include "binding/python.hpp"

// datetime.h defines a static PyDateTimeAPI pointer in every file that
// includes it; the module uses datetime_api() instead.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-variable"
#endif
#include <datetime.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace lorvane::py {

// The API table; nullptr with an exception set when datetime cannot be
// imported.  Use it as `api->Date_FromDate(y, m, d, api->DateType)`.
const PyDateTime_CAPI* datetime_api();

}  // namespace lorvane::py
