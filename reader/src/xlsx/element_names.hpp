#pragma once
// How the XLSX part readers match what they read: element names by their
// local part (the raw name after its first ":"), attribute names as raw
// bytes, exactly.

#include <cstring>
#include <optional>
#include <string_view>

#include "core/attrs.hpp"
#include "platform/result.hpp"
#include "xlsx/error.hpp"

namespace lorvane::xlsx {

// Whether a raw qualified name's local part is `local` (which holds no
// ":").  PERF: the unprefixed name is tried first, by length then bytes, and
// no view of the local part is built.
inline bool is_local_name(std::string_view name, std::string_view local) noexcept {
    if (name.size() == local.size()) return std::memcmp(name.data(), local.data(), local.size()) == 0;
    if (name.size() < local.size() + 1) return false;
    const std::size_t colon = name.size() - local.size() - 1;
    return name[colon] == ':' && name.find(':') == colon &&
           std::memcmp(name.data() + colon + 1, local.data(), local.size()) == 0;
}

// The raw value of the first attribute named exactly `wanted`; the scan
// goes no further than that attribute, so a malformed one after it is not
// seen.  A malformed attribute before it is XmlAttribute.
inline Result<std::optional<std::string_view>, XlsxReadError> find_attribute(std::string_view attrs,
                                                                             std::string_view wanted) {
    AttrScanner scan(attrs);
    while (auto a = LV_TRY(next_attribute(scan)))
        if (a->name == wanted) return std::optional<std::string_view>(a->value);
    return std::optional<std::string_view>();
}

}  // namespace lorvane::xlsx
