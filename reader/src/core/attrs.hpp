#pragma once
// The attribute scanner of every XML reader: walks the attribute text of one
// start tag (the bytes after the element name) and yields raw name and value
// slices of it.  Lenient on purpose: single or double quotes, white space
// around "=", an unclosed quote running to the end; no duplicate check and
// no unescaping (callers unescape the values they keep).  Allocates nothing.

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

}  // namespace lorvane
