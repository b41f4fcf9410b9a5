#pragma once
// Containers taken apart into what they hold and put together again, with
// their checksums and sector chains right: a ZIP archive as its members
// (written back by zip_bytes), a compound file as its streams (written back,
// flat, by CfbWriter).  Used where a test damages what a container holds
// rather than the container itself.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cfb_writer.hpp"
#include "core/cfb.hpp"
#include "platform/byte_source.hpp"
#include "platform/zip.hpp"
#include "xlsx_package_writer.hpp"

namespace lorvane::testing {

// The entries of a ZIP archive as parts that zip_bytes writes again; none
// when an entry cannot be read.
inline std::optional<ZipParts> unzip(const std::vector<std::uint8_t>& file) {
    auto zip = platform::ZipArchive::open(std::make_unique<platform::MemorySource>(file));
    if (!zip) return std::nullopt;
    ZipParts parts;
    for (std::size_t i = 0; i < zip->size(); ++i) {
        auto data = zip->read_entry(i, std::uint64_t{64} << 20);
        if (!data) return std::nullopt;
        parts.emplace_back(zip->entries()[i].name, std::string(data->begin(), data->end()));
    }
    return parts;
}

// The streams of a compound file, which CfbWriter lays out again (flat: a
// workbook's streams are all at the root); none when one cannot be read.
struct Streams {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> list;
    std::size_t workbook = SIZE_MAX;  // the "Workbook" or "Book" stream
};

inline std::optional<Streams> unpack_cfb(const std::vector<std::uint8_t>& file) {
    platform::MemorySource source(file);
    auto cfb = open_compound_file(source, file.size());
    if (!cfb) return std::nullopt;
    Streams s;
    std::set<std::string> names;
    for (std::size_t i = 1; i < cfb->directory.size(); ++i) {
        const std::string name = cfb->directory[i].name;
        if (name.empty() || !names.insert(name).second) continue;
        auto data = read_cfb_stream(cfb.value(), name, source);
        if (!data) continue;
        if ((name == "Workbook" || name == "Book") && s.workbook == SIZE_MAX) s.workbook = s.list.size();
        s.list.emplace_back(name, std::move(data).value());
    }
    if (s.workbook == SIZE_MAX) return std::nullopt;
    return s;
}

inline std::vector<std::uint8_t> pack_cfb(const Streams& s) {
    CfbWriter w;
    for (const auto& [name, data] : s.list) w.add_stream(name, data);
    return w.build();
}

}  // namespace lorvane::testing
