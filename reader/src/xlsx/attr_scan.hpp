#pragma once
// The attribute look-ups of the part readers (the core's scanner: raw views
// into the start tag, nothing copied, names compared as raw bytes) and a
// number rule their values share.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/attrs.hpp"

namespace lorvane::xlsx {

// A non-empty run of ASCII digits (no sign) whose value is at most limit:
// colour indexes, font families, indents, text rotations.
inline std::optional<std::uint32_t> parse_small_number(std::string_view text, std::uint32_t limit) noexcept {
    if (text.empty()) return std::nullopt;
    std::uint32_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
        if (v > limit) return std::nullopt;
    }
    return v;
}

}  // namespace lorvane::xlsx
