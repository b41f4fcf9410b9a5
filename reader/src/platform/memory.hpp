#pragma once
// Hints to the system about large blocks of memory.

#include <cstddef>

namespace lorvane::platform {

// Asks for huge pages on the whole 2 MiB pages inside [data, data + size):
// a block of tens of megabytes that is written once from end to end then
// costs a few hundred page faults instead of thousands.  Only a hint: a
// system without them, or that refuses, changes nothing; blocks smaller than
// a huge page are left alone.
void advise_huge_pages(void* data, std::size_t size) noexcept;

}  // namespace lorvane::platform
