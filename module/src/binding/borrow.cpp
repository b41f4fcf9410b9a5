#include "binding/borrow.hpp"

#include "binding/python.hpp"

namespace lorvane::py {

bool Borrow::try_acquire(BorrowFlag& flag, Access access) noexcept {
    release();
    switch (access) {
        case Access::None:
            return true;
        case Access::Shared:
            if (!flag.try_shared()) return false;
            break;
        case Access::Exclusive:
            if (!flag.try_exclusive()) return false;
            break;
    }
    flag_ = &flag;
    access_ = access;
    return true;
}

bool Borrow::acquire(BorrowFlag& flag, Access access) noexcept {
    if (try_acquire(flag, access)) return true;
    PyErr_SetString(PyExc_RuntimeError, access == Access::Exclusive ? "Already borrowed"
                                                                    : "Already mutably borrowed");
    return false;
}

}  // namespace lorvane::py
