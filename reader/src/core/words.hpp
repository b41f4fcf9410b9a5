#pragma once
// A byte block read as consecutive little-endian 32-bit words (the sector
// tables of a compound file).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/little_endian.hpp"

namespace lorvane {

// Appends the words of `bytes` to `out`.  A last word cut short (a table
// sector that the end of the file cut) is left out; nothing past the block
// is read.
inline void append_u32_chunks(std::span<const std::uint8_t> bytes, std::vector<std::uint32_t>& out) {
    const std::size_t words = bytes.size() / 4;
    const std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < words; ++i, p += 4) out.push_back(platform::le32(p));
}

inline std::vector<std::uint32_t> u32_chunks(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint32_t> out;
    append_u32_chunks(bytes, out);
    return out;
}

}  // namespace lorvane
