/*
 * Builds the map from normalised to stored part names and looks requests up in it. Both public
 * builders go through one template, and the key is folded from the name after decoding, so a
 * request must use the decoded text.
 */
#include "core/part_names.hpp"

#include "platform/cp437.hpp"
#include "platform/utf8.hpp"

namespace lorvane {

namespace {

// Bytes outside A to Z pass unchanged, so multi-byte UTF-8 sequences stay intact.
char ascii_lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

template <class Name>
PartNameMap build(std::span<const Name> raw_names) {
    PartNameMap map;
    map.reserve(raw_names.size());
    for (const auto& raw : raw_names) {
        const std::string_view bytes(raw);
        std::string stored =
            platform::is_valid_utf8(bytes) ? std::string(bytes) : platform::decode_cp437(bytes);
        std::string key = stored;
        // The key of "XL\Book.xml" becomes "xl/book.xml", while stored keeps its spelling.
        for (char& c : key) c = (c == '\\') ? '/' : ascii_lower(c);
        map.insert_or_assign(std::move(key), std::move(stored));
    }
    return map;
}

}  // namespace

PartNameMap build_part_name_map(std::span<const std::string_view> raw_names) {
    return build(raw_names);
}

PartNameMap build_part_name_map(std::span<const std::string> raw_names) {
    return build(raw_names);
}

std::string resolve_part_name(const PartNameMap& map, std::string_view name) {
    if (map.empty()) return std::string(name);
    std::string key(name);
    for (char& c : key) c = ascii_lower(c);
    const auto it = map.find(key);
    return it == map.end() ? std::string(name) : it->second;
}

}  // namespace lorvane
