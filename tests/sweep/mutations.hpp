#pragma once
// The damaged copies of one workbook file that the corruption sweep reads:
// prefixes (every length of a small file, a dense sample of a large one),
// the same cuts of each part and stream inside the container (at its tag
// and record offsets, repackaged), and single-byte flips at the offsets
// where the containers and records keep their structure:
//   - in the file itself: ZIP local and central headers, the end records
//     (ZIP64 too) and data descriptors; the compound-file header, its FAT,
//     mini-FAT and directory sectors;
//   - inside the container, repackaged so that checksums and sector chains
//     stay right and the flip reaches the parser: the tags of XML parts
//     (angle brackets, slashes, quotes, equals signs and the first byte of
//     each name), the headers of BIFF12 records in binary parts, and the
//     headers of BIFF records in the workbook stream.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "container_parts.hpp"
#include "platform/byte_source.hpp"
#include "platform/little_endian.hpp"

namespace lorvane::sweep {

using Bytes = std::vector<std::uint8_t>;

// How hard to sweep one file.
struct Depth {
    std::size_t every_prefix_below = 0;  // files this small get every prefix length
    std::size_t sampled_prefixes = 0;    // otherwise this many, spread out (plus the edges)
    std::size_t raw_flips = 0;           // at most this many flips in the file's own structure
    std::size_t inner_flips = 0;         // at most this many inside the container
    std::size_t inner_prefixes = 0;      // at most this many cuts of parts and streams inside it
    unsigned flip_kinds = 1;             // 1: xor 0xFF; 3: also xor 0x01 and xor 0x80
};

// One damaged copy, made when it is read.
struct Mutation {
    std::string label;
    std::function<Bytes()> make;
};

namespace detail {

inline std::uint32_t le32_at(const Bytes& b, std::size_t at) {
    return at + 4 <= b.size() ? platform::le32(&b[at]) : 0;
}

// Every n-th of the values, keeping the order, at most `limit` of them.
inline std::vector<std::size_t> spread(const std::vector<std::size_t>& all, std::size_t limit) {
    if (all.size() <= limit) return all;
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < limit; ++i) out.push_back(all[i * all.size() / limit]);
    return out;
}

constexpr std::uint8_t flip_masks[] = {0xFF, 0x01, 0x80};

// Offsets of the structure of a ZIP archive, found by their signatures.
inline std::vector<std::size_t> zip_structure(const Bytes& b) {
    std::set<std::size_t> at;
    auto add = [&](std::size_t start, std::size_t n) {
        for (std::size_t i = start; i < std::min(b.size(), start + n); ++i) at.insert(i);
    };
    for (std::size_t i = 0; i + 4 <= b.size(); ++i) {
        if (b[i] != 'P' || b[i + 1] != 'K') continue;
        switch (le32_at(b, i)) {
            case 0x04034b50: add(i, 30); break;  // local header
            case 0x02014b50: add(i, 46); break;  // central header
            case 0x06054b50: add(i, 22); break;  // end of central directory
            case 0x06064b50: add(i, 56); break;  // ZIP64 end record
            case 0x07064b50: add(i, 20); break;  // ZIP64 locator
            case 0x08074b50: add(i, 16); break;  // data descriptor
            default: break;
        }
    }
    return {at.begin(), at.end()};
}

// Offsets of the structure of a compound file: the header, then the fields
// of the FAT, mini-FAT and directory sectors it names.
inline std::vector<std::size_t> cfb_structure(const Bytes& b) {
    std::set<std::size_t> at;
    if (b.size() < 512) return {};
    const unsigned shift = platform::le16(&b[30]);
    if (shift != 9 && shift != 12) return {};
    const std::size_t sector = std::size_t{1} << shift;
    for (std::size_t i = 0; i < 76; ++i) at.insert(i);
    const std::uint32_t fat_count = le32_at(b, 44);
    // The DIFAT slots in use, and the first free one.
    for (std::size_t i = 0; i < std::min<std::size_t>(109, fat_count + 1); ++i)
        for (std::size_t k = 0; k < 4; ++k) at.insert(76 + 4 * i + k);
    auto sector_at = [&](std::uint32_t id) -> std::optional<std::size_t> {
        const std::size_t off = (std::size_t{id} + 1) * sector;
        if (id >= 0xFFFFFFFA || off + sector > b.size()) return std::nullopt;
        return off;
    };
    std::vector<std::uint32_t> fat;
    for (std::size_t i = 0; i < std::min<std::size_t>(109, fat_count); ++i) {
        const auto off = sector_at(le32_at(b, 76 + 4 * i));
        if (!off) continue;
        for (std::size_t e = 0; e < sector / 4; ++e) {
            fat.push_back(le32_at(b, *off + 4 * e));
            // The low and high byte of every entry.
            at.insert(*off + 4 * e);
            at.insert(*off + 4 * e + 3);
        }
    }
    auto chain = [&](std::uint32_t first) {
        std::vector<std::size_t> offs;
        std::set<std::uint32_t> seen;
        for (std::uint32_t id = first; id < fat.size() && seen.insert(id).second && offs.size() < 64; id = fat[id])
            if (const auto off = sector_at(id)) offs.push_back(*off);
        return offs;
    };
    for (const std::size_t off : chain(le32_at(b, 48))) {
        // Per directory entry: name length, type, colour, siblings, child,
        // start sector and size.
        for (std::size_t e = off; e + 128 <= off + sector; e += 128) {
            for (std::size_t k = 64; k < 80; ++k) at.insert(e + k);
            for (std::size_t k = 116; k < 128; ++k) at.insert(e + k);
        }
    }
    for (const std::size_t off : chain(le32_at(b, 60)))
        for (std::size_t e = 0; e < sector; e += 4) at.insert(off + e);
    return {at.begin(), at.end()};
}

// The tag offsets of an XML part.
inline std::vector<std::size_t> xml_tags(const std::string& x) {
    std::vector<std::size_t> at;
    bool in_tag = false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const char c = x[i];
        if (c == '<') {
            in_tag = true;
            at.push_back(i);
            if (i + 1 < x.size()) at.push_back(i + 1);
        } else if (in_tag && (c == '>' || c == '/' || c == '"' || c == '=' || c == '\'')) {
            at.push_back(i);
            if (c == '>') in_tag = false;
        }
    }
    return at;
}

// The header offsets of a BIFF12 record stream: type (one or two bytes)
// and size (one to four bytes), both 7 bits a byte.
inline std::vector<std::size_t> biff12_headers(const std::string& p) {
    std::vector<std::size_t> at;
    std::size_t i = 0;
    while (i < p.size()) {
        const std::size_t start = i;
        std::size_t n = 0;
        while (i < p.size() && n < 2) {
            const auto c = static_cast<std::uint8_t>(p[i++]);
            ++n;
            if (!(c & 0x80)) break;
        }
        std::uint64_t size = 0;
        for (unsigned shift = 0; i < p.size() && shift < 28; shift += 7) {
            const auto c = static_cast<std::uint8_t>(p[i++]);
            size |= std::uint64_t{c & 0x7Fu} << shift;
            if (!(c & 0x80)) break;
        }
        for (std::size_t k = start; k < i; ++k) at.push_back(k);
        if (size > p.size() - i) break;
        i += size;
    }
    return at;
}

// The header offsets of a BIFF record stream: type and length, 4 bytes.
inline std::vector<std::size_t> biff_headers(const Bytes& s) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i + 4 <= s.size();) {
        for (std::size_t k = 0; k < 4; ++k) at.push_back(i + k);
        i += 4 + platform::le16(&s[i + 2]);
    }
    return at;
}

inline bool looks_like_xml(const std::string& d) {
    std::size_t i = d.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (i < d.size() && (d[i] == ' ' || d[i] == '\n' || d[i] == '\r' || d[i] == '\t')) ++i;
    return i < d.size() && d[i] == '<';
}

inline bool ends_with_bin(std::string_view name) {
    if (name.size() < 4) return false;
    std::string tail(name.substr(name.size() - 4));
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".bin";
}

}  // namespace detail

// The plan for one file.  `content` is the file as given (its damaged
// copies are made from it when read).
inline std::vector<Mutation> plan(const std::shared_ptr<const Bytes>& content, const Depth& depth) {
    using namespace detail;
    const Bytes& file = *content;
    std::vector<Mutation> out;
    out.push_back({"whole", [content] { return *content; }});

    const bool zip = file.size() >= 4 && le32_at(file, 0) == 0x04034b50;
    const bool cfb = file.size() >= 8 && le32_at(file, 0) == 0xE011CFD0;
    std::vector<std::size_t> structure = zip ? zip_structure(file) : cfb ? cfb_structure(file) : std::vector<std::size_t>{};

    // Prefixes: every length of a small file; of a large one, the first and
    // last 256 lengths, the lengths at and just past each structure offset,
    // and lengths spread over the rest.
    std::set<std::size_t> lengths;
    if (file.size() <= depth.every_prefix_below) {
        for (std::size_t n = 0; n < file.size(); ++n) lengths.insert(n);
    } else {
        for (std::size_t n = 0; n < std::min<std::size_t>(256, file.size()); ++n) lengths.insert(n);
        for (std::size_t n = file.size() > 256 ? file.size() - 256 : 0; n < file.size(); ++n) lengths.insert(n);
        for (const std::size_t s : spread(structure, depth.sampled_prefixes / 2)) lengths.insert(s);
        for (std::size_t i = 0; i < depth.sampled_prefixes / 2; ++i)
            lengths.insert(file.size() * i / (depth.sampled_prefixes / 2));
    }
    for (const std::size_t n : lengths)
        out.push_back({"prefix " + std::to_string(n), [content, n] {
                           return Bytes(content->begin(), content->begin() + static_cast<std::ptrdiff_t>(n));
                       }});

    auto flips = [&](const std::vector<std::size_t>& offsets, std::size_t limit, const std::string& where,
                     std::function<Bytes(std::size_t, std::uint8_t)> make) {
        for (const std::size_t at : spread(offsets, limit))
            for (unsigned k = 0; k < depth.flip_kinds; ++k) {
                const std::uint8_t mask = flip_masks[k];
                out.push_back({"flip " + where + " " + std::to_string(at) + " ^" + std::to_string(mask),
                               [make, at, mask] { return make(at, mask); }});
            }
    };
    // A part or stream cut inside a record or tag, and just past it.
    auto cuts = [&](const std::vector<std::size_t>& offsets, std::size_t limit, const std::string& where,
                    std::function<Bytes(std::size_t)> make) {
        for (const std::size_t at : spread(offsets, limit))
            for (const std::size_t n : {at, at + 1})
                out.push_back({"cut " + where + " at " + std::to_string(n), [make, n] { return make(n); }});
    };
    flips(structure, depth.raw_flips, "file", [content](std::size_t at, std::uint8_t mask) {
        Bytes b = *content;
        b[at] ^= mask;
        return b;
    });

    if (zip) {
        auto parts = testing::unzip(file);
        if (!parts) return out;
        auto shared = std::make_shared<const testing::ZipParts>(std::move(*parts));
        out.push_back({"repacked", [shared] { return testing::zip_bytes(*shared); }});
        // The inner flips are shared out over the parts that have structure.
        std::vector<std::pair<std::size_t, std::vector<std::size_t>>> targets;
        for (std::size_t p = 0; p < shared->size(); ++p) {
            const testing::ZipPart& part = (*shared)[p];
            if (looks_like_xml(part.data)) targets.emplace_back(p, xml_tags(part.data));
            else if (ends_with_bin(part.name)) targets.emplace_back(p, biff12_headers(part.data));
        }
        for (const auto& [p, offsets] : targets) {
            const std::size_t part_limit = std::max<std::size_t>(1, depth.inner_flips / std::max<std::size_t>(1, targets.size()));
            const std::size_t index = p;
            flips(offsets, part_limit, (*shared)[p].name, [shared, index](std::size_t at, std::uint8_t mask) {
                testing::ZipParts copy = *shared;
                copy[index].data[at] = static_cast<char>(copy[index].data[at] ^ mask);
                return testing::zip_bytes(copy);
            });
            const std::size_t cut_limit =
                std::max<std::size_t>(1, depth.inner_prefixes / std::max<std::size_t>(1, targets.size()));
            cuts(offsets, cut_limit, (*shared)[p].name, [shared, index](std::size_t at) {
                testing::ZipParts copy = *shared;
                copy[index].data.resize(at);
                return testing::zip_bytes(copy);
            });
        }
    } else if (cfb) {
        auto streams = testing::unpack_cfb(file);
        if (!streams) return out;
        auto shared = std::make_shared<const testing::Streams>(std::move(*streams));
        out.push_back({"repacked", [shared] { return testing::pack_cfb(*shared); }});
        const std::vector<std::size_t> headers = biff_headers(shared->list[shared->workbook].second);
        flips(headers, depth.inner_flips, "workbook stream", [shared](std::size_t at, std::uint8_t mask) {
            testing::Streams copy = *shared;
            copy.list[copy.workbook].second[at] ^= mask;
            return testing::pack_cfb(copy);
        });
        cuts(headers, depth.inner_prefixes, "workbook stream", [shared](std::size_t at) {
            testing::Streams copy = *shared;
            copy.list[copy.workbook].second.resize(at);
            return testing::pack_cfb(copy);
        });
    }
    return out;
}

}  // namespace lorvane::sweep
