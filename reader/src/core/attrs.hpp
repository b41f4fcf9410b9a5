#pragma once
// The attribute scanner of every XML reader: walks the attribute text of one
// start tag (the bytes after the element name) and yields raw name and value
// slices of it.  Lenient on purpose: single or double quotes, white space
// around "=", an unclosed quote running to the end; no duplicate check and
// no unescaping (callers unescape the values they keep).  Allocates nothing.
// Names are compared as raw bytes, views point into the start tag.

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/result.hpp"
#include "platform/xml_attr_error.hpp"

namespace lorvane {

struct Attribute {
    std::string_view name;   // raw bytes of the tag
    std::string_view value;  // raw bytes, without the quotes
};

// The scanner state: one tag's attribute text and a byte offset into it.
struct AttrScanner {
    std::string_view text;
    std::size_t position = 0;

    explicit AttrScanner(std::string_view attributes) noexcept : text(attributes) {}
};

// The next attribute, none at the end, or an error carrying the byte
// position where the text went wrong (the scanner then stands at the end).
// Usage:
//   AttrScanner scan(attrs);
//   while (auto a = LV_TRY(next_attribute(scan))) { ... a->name, a->value ... }
Result<std::optional<Attribute>, platform::XmlAttrError> next_attribute(AttrScanner& state) noexcept;

// The value of the first attribute of that name; a malformed attribute met
// before it fails.
inline Result<std::optional<std::string_view>, platform::XmlAttrError> find_attribute(std::string_view attrs,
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
Result<void, platform::XmlAttrError> scan_attributes(std::string_view attrs, const std::string_view (&names)[N],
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

}  // namespace lorvane
