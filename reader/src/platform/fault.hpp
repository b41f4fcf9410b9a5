#pragma once
// An internal fault: a broken invariant inside the library, never a property
// of the input.  Failures caused by input are values (Result); this is the
// one exception type the library throws.  The Python module catches it at
// every entry point and raises its BaseException-derived fault exception.

#include <stdexcept>
#include <string>

namespace lorvane::platform {

class InternalFault : public std::runtime_error {
public:
    explicit InternalFault(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace lorvane::platform

namespace lorvane {
using platform::InternalFault;
}
