#include "opc/part_reader.hpp"

#include <string>
#include <utility>

namespace lorvane::opc {

PartReaderResult open_part_reader(platform::ZipArchive& zip, std::string_view name, const PartNameMap& part_names) {
    const std::string stored = resolve_part_name(part_names, name);
    auto entry = zip.open_entry(stored);
    if (!entry) {
        if (entry.error().is_not_found()) return std::optional<platform::XmlReader>();
        return fail(std::move(entry).error());
    }
    return std::optional<platform::XmlReader>(std::in_place, std::move(entry).value(), part_buffer_size);
}

}  // namespace lorvane::opc
