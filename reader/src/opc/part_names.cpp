#include "opc/part_names.hpp"

#include <span>
#include <vector>

#include "platform/text_format.hpp"

namespace lorvane::opc {

PartNameMap package_part_names(const platform::ZipArchive& zip) {
    std::vector<std::string_view> raw_names;
    raw_names.reserve(zip.size());
    for (const auto& entry : zip.entries()) raw_names.emplace_back(entry.raw_name);
    return build_part_name_map(std::span<const std::string_view>(raw_names));
}

std::string relationships_part_name(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    if (slash == std::string_view::npos) return platform::format("_rels/{}.rels", part);
    return platform::format("{}_rels/{}.rels", part.substr(0, slash + 1), part.substr(slash + 1));
}

}  // namespace lorvane::opc
