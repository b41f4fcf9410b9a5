#pragma once
// Attribute look-ups shared by the part readers (raw views into the start
// tag, nothing copied, names compared as raw bytes) and a number rule their
// values share.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "core/attrs.hpp"
#include "platform/result.hpp"
#include "xlsx/error.hpp"

namespace lorvane::xlsx {

// The value of the first attribute of that name; a malformed attribute met
// before it fails.
inline Result<std::optional<std::string_view>, XlsxReadError> find_attribute(std::string_view attrs,
                                                                             std::string_view name) {
    AttrScanner scan(attrs);
    while (auto a = LV_TRY(next_attribute(scan)))
        if (a->name == name) return std::optional<std::string_view>(a->value);
    return std::optional<std::string_view>();
}

// Scans for several names at once: values[i] receives the value of
// names[i] (a repeated name replaces the earlier value).  Stops once
// `stop_after` matching attributes have been seen (each occurrence counts),
// so nothing after them is looked at, malformed or not.
template <std::size_t N>
Result<void, XlsxReadError> scan_attributes(std::string_view attrs, const std::string_view (&names)[N],
                                            std::optional<std::string_view> (&values)[N],
                                            std::size_t stop_after = N) {
    AttrScanner scan(attrs);
    std::size_t seen = 0;
    while (seen < stop_after) {
        const auto a = LV_TRY(next_attribute(scan));
        if (!a) break;
        for (std::size_t i = 0; i < N; ++i) {
            if (a->name == names[i]) {
                values[i] = a->value;
                ++seen;
                break;
            }
        }
    }
    return platform::ok;
}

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
