#pragma once
// The attribute error of the XML layer: what the attribute scanner (and the
// XML parser's own attribute handling) reports, with the byte position in
// the tag's attribute text where it went wrong.

#include <cstddef>
#include <string>

#include "platform/text_format.hpp"

namespace lorvane::platform {

enum class XmlAttrErrorKind : unsigned char {
    ExpectedEq,     // a name not followed by "="
    UnquotedValue,  // a value that does not start with a quote
};

struct XmlAttrError {
    XmlAttrErrorKind kind;
    std::size_t position;

    std::string message() const {
        switch (kind) {
            case XmlAttrErrorKind::ExpectedEq:
                return format("position {}: attribute key must be directly followed by `=` or space",
                              position);
            case XmlAttrErrorKind::UnquotedValue:
                return format("position {}: attribute value must be enclosed in `\"` or `'`", position);
        }
        return {};
    }

    friend bool operator==(const XmlAttrError&, const XmlAttrError&) = default;
};

}  // namespace lorvane::platform
