/*
 * Turns a RangeError into readable text that gives the number of cells requested.
 */
#include "core/range.hpp"

#include "platform/text_format.hpp"

namespace lorvane {

std::string RangeError::message() const {
    switch (kind) {
        case RangeErrorKind::TooManyCells:
            return platform::format("range of {} cells exceeds the limit of {} cells",
                                    requested_cells, MAX_RANGE_CELLS);
        case RangeErrorKind::OutOfMemory:
            return platform::format("cannot allocate a range of {} cells", requested_cells);
    }
    // Reached only when kind holds a value outside its enumerators.
    return {};
}

}  // namespace lorvane
