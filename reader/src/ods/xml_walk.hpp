#pragma once
// What the readers of the package's XML documents share: attribute look-ups
// on a start tag's raw bytes, and the events they pass over or refuse.
// Element and attribute names are compared as the qualified names written,
// prefix included.

#include <cstring>
#include <optional>
#include <string_view>

#include "core/attrs.hpp"
#include "ods/error.hpp"
#include "platform/result.hpp"
#include "platform/xml.hpp"

namespace lorvane::ods {

inline constexpr std::string_view log_target = "lorvane::ods";

// The next attribute; false at the end of the tag.  PERF: the usual form,
// one blank then name="value" (either quote, no blank around "="), is
// taken inline with two searches; anything else goes to next_attribute,
// which gives the same name and value on it.
inline Result<bool, platform::XmlAttrError> next_attr(AttrScanner& scan, Attribute& out) {
    const char* const begin = scan.text.data();
    const char* const end = begin + scan.text.size();
    const char* const p = begin + scan.position;
    if (end - p > 4 && p[0] == ' ' && p[1] != ' ' && p[1] != '\t' && p[1] != '\n' && p[1] != '\r' &&
        p[1] != '\f' && p[1] != '=') {
        const char* const name = p + 1;
        const auto* eq = static_cast<const char*>(std::memchr(name, '=', static_cast<std::size_t>(end - name)));
        if (eq && eq + 1 < end && (eq[1] == '"' || eq[1] == '\'') && eq[-1] != ' ' && eq[-1] != '\t' &&
            eq[-1] != '\n' && eq[-1] != '\r' && eq[-1] != '\f') {
            const char* const value = eq + 2;
            if (const void* close = std::memchr(value, eq[1], static_cast<std::size_t>(end - value))) {
                const char* const q = static_cast<const char*>(close);
                out.name = std::string_view(name, static_cast<std::size_t>(eq - name));
                out.value = std::string_view(value, static_cast<std::size_t>(q - value));
                scan.position = static_cast<std::size_t>(q + 1 - begin);
                return true;
            }
        }
    }
    const auto a = LV_TRY(next_attribute(scan));
    if (!a) return false;
    out = *a;
    return true;
}

// The raw value of the first attribute of that name; a malformed attribute
// met before it fails.
inline Result<std::optional<std::string_view>, platform::XmlAttrError> find_attribute(std::string_view attrs,
                                                                                    std::string_view name) {
    AttrScanner scan(attrs);
    Attribute a;
    while (LV_TRY(next_attr(scan, a)))
        if (a.name == name) return std::optional<std::string_view>(a.value);
    return std::optional<std::string_view>();
}

// Text of XML white space alone: what an indenting writer puts between
// elements, passed over wherever elements are expected.
inline bool is_white_space_text(const platform::XmlEvent& ev) noexcept {
    if (ev.kind != platform::XmlEventKind::Text) return false;
    for (const char c : ev.text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

// The failure for an event where only `expected` may stand.
inline OdsReadError unexpected_node(std::string_view expected, const platform::XmlEvent& ev) {
    return OdsReadError::UnexpectedNode{expected, platform::debug_string(ev)};
}

}  // namespace lorvane::ods
