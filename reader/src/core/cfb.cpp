#include "core/cfb.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "core/words.hpp"
#include "platform/little_endian.hpp"
#include "platform/log.hpp"
#include "platform/memory.hpp"
#include "platform/text_encoding.hpp"

namespace lorvane {

using platform::le16;
using platform::le32;
using platform::le64;

namespace {

constexpr std::string_view log_target = "lorvane::cfb";

constexpr std::array<std::uint8_t, 8> signature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t end_of_chain = 0xFFFFFFFE;
constexpr std::uint32_t difat_end_from = 0xFFFFFFFA;  // ids from here on end the DIFAT chain
constexpr std::uint32_t fat_skip_from = 0xFFFFFFFC;   // DIFAT slots from here on name no FAT sector
constexpr std::size_t header_len = 512;
constexpr std::size_t directory_entry_len = 128;
constexpr std::uint64_t mini_stream_cutoff = 4096;
constexpr std::uint32_t mini_sector_size = 64;
// Source bytes are read into a cache in steps of at most this much, so that
// the cache grows with the bytes that exist, not with what a header claims.
constexpr std::size_t fill_step = 1 << 20;

CfbReadError beyond(std::uint64_t id) {
    return CfbReadError::SectorBeyondEof{static_cast<std::uint32_t>(id)};
}

// The header fields the debug record shows, in its order.
struct Header {
    std::uint16_t version;
    bool large_sectors;
    std::uint32_t dir_start;
    std::uint32_t fat_len;
    std::uint32_t mini_fat_len;
    std::uint32_t mini_fat_start;
    std::uint32_t difat_start;

    std::string debug() const {
        return platform::format(
            "Header { version: {}, sector_size: {}, dir_start: {}, fat_len: {}, mini_fat_len: {}, "
            "mini_fat_start: {}, difat_start: {} }",
            version, large_sectors ? "Large" : "Small", dir_start, fat_len, mini_fat_len,
            mini_fat_start, difat_start);
    }
};

void append_debug_text(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (u < 0x20 || u == 0x7F) {
            platform::format_into(out, "\\u{{{}}}", static_cast<unsigned>(u));
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

std::string directory_debug(const std::vector<Directory>& dirs) {
    std::string out = "[";
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        if (i) out.append(", ");
        out.append("Directory { name: ");
        append_debug_text(out, dirs[i].name);
        platform::format_into(out, ", start: {}, len: {} }", dirs[i].start, dirs[i].len);
    }
    out.push_back(']');
    return out;
}

// Reads from the source until `out` is full or the source ends; on a read
// error the bytes that did come are still counted in `got`.
Result<void, CfbReadError> fill(platform::ByteSource& source, std::span<std::uint8_t> out,
                                std::size_t& got) {
    got = 0;
    while (got < out.size()) {
        const std::size_t n = LV_TRY(source.read(out.subspan(got)));
        if (n == 0) break;
        got += n;
    }
    return platform::ok;
}

// One sector: the bytes from its start to its end or to the end of the
// source, whichever comes first (empty when the source ends exactly at its
// start).  A sector that starts past the end is SectorBeyondEof.  The span
// is valid until the cache grows.
Result<std::span<const std::uint8_t>, CfbReadError> read_sector(SectorCache& cache, std::uint64_t id,
                                                                platform::ByteSource& source) {
    if (id > cache.highest_id) return fail(beyond(id));
    const std::uint64_t start = id * cache.sector_size;
    const std::uint64_t end = start + cache.sector_size;
    if (cache.bytes.size() < end && cache.reads_source && !cache.source_ended) {
        // The cache continues where it stopped, wherever the caller has
        // moved the source since.
        const std::uint64_t at = cache.source_offset + cache.bytes.size();
        if (source.position() != at) LV_TRY_VOID(source.seek(at));
        // PERF: a cache that grows past its first sectors usually grows to
        // the whole file (table sectors lie anywhere, often at its end):
        // room for all of it at once, in huge pages, spares copying it over
        // at every doubling and a page fault per 4 KiB.  The room is bounded
        // by the source's length (highest_id), and only what is read is
        // touched.
        if (cache.bytes.capacity() < end) {
            const std::uint64_t whole = (cache.highest_id + 1) * cache.sector_size;
            cache.bytes.reserve(static_cast<std::size_t>(std::max(end, whole)));
            platform::advise_huge_pages(cache.bytes.data(), cache.bytes.capacity());
        }
        while (cache.bytes.size() < end) {
            const std::size_t old = cache.bytes.size();
            const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(end - old, fill_step));
            cache.bytes.resize(old + step);
            std::size_t got = 0;
            auto r = fill(source, std::span<std::uint8_t>(cache.bytes).subspan(old), got);
            cache.bytes.resize(old + got);
            if (!r) return fail(std::move(r).error());
            if (got < step) {
                cache.source_ended = true;
                break;
            }
        }
    }
    if (start > cache.bytes.size()) return fail(beyond(id));
    const std::size_t from = static_cast<std::size_t>(start);
    const std::size_t to = static_cast<std::size_t>(std::min<std::uint64_t>(end, cache.bytes.size()));
    return std::span<const std::uint8_t>(cache.bytes.data() + from, to - from);
}

// Appends the bytes of the chain from `start` over `table`, at most `limit`
// of them, to `out`.  A chain that reaches ENDOFCHAIN early is simply
// shorter; one whose next id has no table entry, or that comes back to a
// sector it has read, fails with SectorBeyondEof of that id.
Result<void, CfbReadError> append_sector_chain(SectorCache& cache, std::uint32_t start,
                                               const std::vector<std::uint32_t>& table, platform::ByteSource& source,
                                               std::uint64_t limit, std::vector<std::uint8_t>& out) {
    const std::size_t base = out.size();
    std::vector<bool> visited;
    std::uint32_t id = start;
    while (id != end_of_chain) {
        const std::span<const std::uint8_t> sector = LV_TRY(read_sector(cache, id, source));
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(sector.size(), limit - (out.size() - base)));
        out.insert(out.end(), sector.begin(), sector.begin() + static_cast<std::ptrdiff_t>(take));
        if (out.size() - base >= limit) break;
        if (id >= table.size()) return fail(beyond(id));
        if (visited.empty()) visited.resize(table.size());
        visited[id] = true;
        id = table[id];
        if (id < visited.size() && visited[id]) return fail(beyond(id));
    }
    return platform::ok;
}

// The bytes of the chain from `start` over `table`, at most `limit` of them.
Result<std::vector<std::uint8_t>, CfbReadError> read_sector_chain(SectorCache& cache,
                                                                  std::uint32_t start,
                                                                  const std::vector<std::uint32_t>& table,
                                                                  platform::ByteSource& source,
                                                                  std::uint64_t limit) {
    std::vector<std::uint8_t> out;
    LV_TRY_VOID(append_sector_chain(cache, start, table, source, limit, out));
    return out;
}

Directory parse_directory_entry(std::span<const std::uint8_t> entry, std::uint32_t sector_size) {
    Directory d;
    d.name = platform::decode_with_bom_sniffing(platform::UTF_16LE, entry.first(64));
    if (const std::size_t nul = d.name.find('\0'); nul != std::string::npos) d.name.resize(nul);
    d.start = le32(entry.data() + 116);
    d.len = sector_size == 512 ? le32(entry.data() + 120) : le64(entry.data() + 120);
    return d;
}

std::vector<Directory> read_cfb_directory(std::span<const std::uint8_t> bytes,
                                          std::uint32_t sector_size) {
    std::vector<Directory> dirs;
    dirs.reserve(bytes.size() / directory_entry_len);
    for (std::size_t off = 0; off + directory_entry_len <= bytes.size(); off += directory_entry_len)
        dirs.push_back(parse_directory_entry(bytes.subspan(off, directory_entry_len), sector_size));
    return dirs;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

const Directory* find_entry(const CompoundFile& file, std::string_view name) {
    for (const Directory& d : file.directory)
        if (ascii_iequal(d.name, name)) return &d;
    return nullptr;
}

}  // namespace

Result<CompoundFile, CfbReadError> open_compound_file(platform::ByteSource& source,
                                                      std::uint64_t length) {
    const std::uint64_t base = source.position();
    std::array<std::uint8_t, header_len> head{};
    std::size_t got = 0;
    LV_TRY_VOID(fill(source, head, got));
    if (got < header_len || !std::equal(signature.begin(), signature.end(), head.begin())) {
        CfbReadError::Ole e{got, std::nullopt};
        if (!std::equal(signature.begin(), signature.end(), head.begin())) {
            std::array<std::uint8_t, 8> sig{};
            std::copy_n(head.begin(), 8, sig.begin());
            e.signature = sig;
        }
        return fail(std::move(e));
    }

    const std::uint16_t sector_shift = le16(&head[30]);
    if (sector_shift != 9 && sector_shift != 12)
        return fail(CfbReadError::Invalid{"sector shift", "0x09 or 0x0C", sector_shift});
    const std::uint32_t sector_size = 1u << sector_shift;
    if (sector_size > header_len) {
        // With 4096-byte sectors the header takes the whole first sector.
        std::vector<std::uint8_t> rest(sector_size - header_len);
        LV_TRY_VOID(source.read_exact(rest));
    }
    const std::uint16_t mini_shift = le16(&head[32]);
    if (mini_shift != 6) return fail(CfbReadError::Invalid{"minisector shift", "0x06", mini_shift});

    const Header header{le16(&head[26]), sector_size == 4096,   le32(&head[48]), le32(&head[44]),
                        le32(&head[64]), le32(&head[60]),      le32(&head[68])};

    CompoundFile file;
    SectorCache& sectors = file.sectors;
    sectors.bytes.reserve(1024);
    sectors.sector_size = sector_size;
    sectors.highest_id = length >> sector_shift;
    sectors.source_offset = base + sector_size;
    if (platform::log_enabled(platform::LogLevel::Debug))
        platform::log_debug(log_target, "load difat {}", header.debug());

    // DIFAT: the header's 109 slots, then the DIFAT sectors, each ending in
    // the id of the next.
    std::vector<std::uint32_t> difat = u32_chunks(std::span<const std::uint8_t>(head).subspan(76));
    if (header.difat_start < difat_end_from) {
        std::uint64_t id = header.difat_start;
        std::uint64_t read_count = 0;
        for (;;) {
            if (read_count == sectors.highest_id + 1) return fail(beyond(id));
            append_u32_chunks(LV_TRY(read_sector(sectors, id, source)), difat);
            ++read_count;
            if (difat.empty()) return fail(beyond(id));
            id = difat.back();
            difat.pop_back();
            if (id >= difat_end_from) break;
        }
    }

    platform::log_debug(log_target, "load fat (len {})", header.fat_len);
    for (const std::uint32_t id : difat) {
        if (id >= fat_skip_from) continue;
        const std::span<const std::uint8_t> sector = LV_TRY(read_sector(sectors, id, source));
        // Entries past the highest valid id can never be looked up (no such
        // sector is ever read), so a forged DIFAT that names the same
        // sectors over and over grows the FAT no further; each sector is
        // still read, so one past the end of the file fails as it should.
        if (file.fat.size() <= sectors.highest_id) append_u32_chunks(sector, file.fat);
    }

    platform::log_debug(log_target, "load directories");
    {
        const std::vector<std::uint8_t> dir_bytes =
            LV_TRY(read_sector_chain(sectors, header.dir_start, file.fat, source,
                                     std::numeric_limits<std::uint64_t>::max()));
        file.directory = read_cfb_directory(dir_bytes, sector_size);
    }
    if (file.directory.empty() || (header.version != 3 && file.directory[0].start == end_of_chain))
        return fail(CfbReadError::EmptyRootDir{});

    if (platform::log_enabled(platform::LogLevel::Debug))
        platform::log_debug(log_target, "load minis {}", directory_debug(file.directory));
    SectorCache& minis = file.mini_sectors;
    minis.sector_size = mini_sector_size;
    // As many mini sectors as regular sectors hold (eight a sector of 512
    // bytes, 64 a sector of 4096).
    minis.highest_id = sectors.highest_id * (sector_size / mini_sector_size);
    minis.reads_source = false;
    if (header.mini_fat_len != 0) {
        const Directory& root = file.directory[0];
        minis.bytes = LV_TRY(read_sector_chain(sectors, root.start, file.fat, source, root.len));
        const std::vector<std::uint8_t> mini_fat_bytes =
            LV_TRY(read_sector_chain(sectors, header.mini_fat_start, file.fat, source,
                                     std::uint64_t{header.mini_fat_len} * sector_size));
        file.mini_fat = u32_chunks(mini_fat_bytes);
    }
    return file;
}

Result<std::vector<std::uint8_t>, CfbReadError> read_cfb_stream(CompoundFile& file,
                                                                std::string_view name,
                                                                platform::ByteSource& source) {
    const Directory* entry = find_entry(file, name);
    if (!entry) return fail(CfbReadError::StreamNotFound{std::string(name)});
    const std::uint32_t start = entry->start;
    const std::uint64_t len = entry->len;
    if (len >= mini_stream_cutoff) return read_sector_chain(file.sectors, start, file.fat, source, len);
    return read_sector_chain(file.mini_sectors, start, file.mini_fat, source, len);
}

Result<std::vector<std::uint8_t>, CfbReadError> take_cfb_stream(CompoundFile& file, std::string_view name,
                                                                platform::ByteSource& source) {
    const Directory* entry = find_entry(file, name);
    if (!entry || entry->len < mini_stream_cutoff) return read_cfb_stream(file, name, source);
    SectorCache& cache = file.sectors;
    const std::uint64_t size = cache.sector_size;
    // The chain as the chain read would walk it, as long as its ids
    // increase: then no sector is visited twice, and each moves down (or
    // stays) when the sectors are put one after another.
    std::vector<std::uint32_t> chain;
    const std::uint64_t count = (entry->len + size - 1) / size;
    bool increasing = count <= cache.highest_id + 1;
    if (increasing) chain.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t id = entry->start; increasing && chain.size() < count;) {
        increasing = id <= cache.highest_id && (chain.empty() || id > chain.back());
        if (!increasing) break;
        chain.push_back(static_cast<std::uint32_t>(id));
        if (chain.size() < count) {
            increasing = id < file.fat.size();
            if (increasing) id = file.fat[id];
        }
    }
    // Reading the last sector fills the cache up to it; every sector must be
    // whole, as the chain read would take all of it.
    if (increasing && read_sector(cache, chain.back(), source) && cache.bytes.size() >= (chain.back() + std::uint64_t{1}) * size) {
        std::uint8_t* bytes = cache.bytes.data();
        for (std::size_t k = 0; k < chain.size(); ++k)
            std::memmove(bytes + k * size, bytes + chain[k] * size, static_cast<std::size_t>(size));
        std::vector<std::uint8_t> stream = std::move(cache.bytes);
        stream.resize(static_cast<std::size_t>(entry->len));
        cache.bytes = std::vector<std::uint8_t>();
        cache.source_ended = false;
        return stream;
    }
    // Room for the whole stream at once, as far as the file can hold it:
    // growing by doubling would copy it over and over.
    std::vector<std::uint8_t> copy;
    copy.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entry->len, (cache.highest_id + 1) * size)));
    LV_TRY_VOID(append_sector_chain(cache, entry->start, file.fat, source, entry->len, copy));
    return copy;
}

bool cfb_has_entry(const CompoundFile& file, std::string_view name) {
    return find_entry(file, name) != nullptr;
}

}  // namespace lorvane
