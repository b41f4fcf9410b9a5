#pragma once
// How the XLSX part readers match element names: by their local part (the
// raw name after its first ":"), exactly.

#include <cstring>
#include <string_view>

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

}  // namespace lorvane::xlsx
