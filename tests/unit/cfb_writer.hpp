/*
 * Turns named byte streams into the bytes of one compound file, held in memory. CfbWriter collects
 * the streams, and build() works in two phases: it counts sectors and hands out ids first, then
 * fills a zeroed buffer at the places those ids give. The second phase finds its places through
 * CfbLayout, the same arithmetic a test uses afterwards to locate a byte to forge. The put_
 * helpers overwrite bytes in place, so the buffer needs its full size before they run. layout()
 * describes the file of the latest build() and lists no sectors before the first one.
 */
#pragma once
// A minimal compound-file writer for tests: streams in, file bytes out, with
// the layout (which sector holds what) kept so that a test can forge a
// header field, a table entry or a directory entry afterwards.
//
// Sectors are laid out in this order: FAT, DIFAT, directory, mini FAT, mini
// stream, then each regular stream.  Streams under 4096 bytes go to the
// mini stream.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lorvane::testing {

// Stores the low byte first whatever the host's byte order, so 0xFFFE becomes FE FF. at() throws
// std::out_of_range when the offset lies past the end, so the buffer does not grow.
inline void put_u16(std::vector<std::uint8_t>& b, std::size_t off, std::uint16_t v) {
    b.at(off) = static_cast<std::uint8_t>(v);
    b.at(off + 1) = static_cast<std::uint8_t>(v >> 8);
}
inline void put_u32(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(off + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put_u64(std::vector<std::uint8_t>& b, std::size_t off, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.at(off + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// Bytes 0, 1, 2, ... modulo 251 from a seed: easy to check, never constant.
inline std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed = 0) {
    std::vector<std::uint8_t> v(n);
    // 251 shares no factor with the sector sizes, so neighbouring sectors of a stream start with
    // different values: at 512 bytes the first starts with 0 and the second with 512 % 251 = 10. A
    // swapped or repeated sector then shows up in a comparison. One step of the seed shifts the
    // start by 37.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i + seed * 37) % 251);
    return v;
}

// The highest 32-bit values are markers rather than sector ids. cfb_free also stands for a missing
// sibling or child in the directory and for an unused FAT slot in the header.
constexpr std::uint32_t cfb_free = 0xFFFFFFFF;
constexpr std::uint32_t cfb_end = 0xFFFFFFFE;
constexpr std::uint32_t cfb_fat_sector = 0xFFFFFFFD;
constexpr std::uint32_t cfb_difat_sector = 0xFFFFFFFC;

// Sector ids count from 0 just after the header; the offset methods turn ids and table indexes
// into byte positions in the built file. An index past the tables throws from at().
struct CfbLayout {
    std::uint32_t sector_size = 512;
    std::vector<std::uint32_t> fat_sectors, difat_sectors, dir_sectors, mini_fat_sectors,
        mini_stream_sectors;
    // Per stream, in the order added: its chain (mini-sector ids when in_mini).
    std::vector<std::vector<std::uint32_t>> stream_chains;
    // Parallel to stream_chains: the flag at k tells which of the two id spaces chain k uses, mini
    // sectors or whole sectors.
    std::vector<bool> in_mini;

    // The header takes up one whole sector in front of sector 0, hence the + 1: with 512-byte
    // sectors, id 3 starts at 2048. Widening to size_t first keeps the product out of 32-bit
    // arithmetic.
    std::size_t sector_offset(std::uint32_t id) const { return (std::size_t{id} + 1) * sector_size; }
    std::size_t fat_entry_offset(std::uint32_t n) const {
        // One FAT sector holds 128 entries at 512 bytes, so entry 130 is the third one (byte 8) of
        // the second FAT sector.
        const std::uint32_t per = sector_size / 4;
        return sector_offset(fat_sectors.at(n / per)) + (n % per) * 4;
    }
    std::size_t mini_fat_entry_offset(std::uint32_t n) const {
        // Here n is a mini-sector id, not a sector id. A file without mini sectors has no mini
        // FAT, and any n throws.
        const std::uint32_t per = sector_size / 4;
        return sector_offset(mini_fat_sectors.at(n / per)) + (n % per) * 4;
    }
    // Entry 0 is the root; stream k is entry k + 1.
    std::size_t dir_entry_offset(std::size_t index) const {
        // A directory entry takes 128 bytes, four to a 512-byte sector: index 5 is the second
        // entry of the second directory sector.
        const std::size_t per = sector_size / 128;
        return sector_offset(dir_sectors.at(index / per)) + (index % per) * 128;
    }
};

class CfbWriter {
public:
    // 9: 512-byte sectors (version 3); 12: 4096-byte sectors (version 4).
    explicit CfbWriter(unsigned sector_shift = 9) : shift_(sector_shift) {}

    // The order of calls fixes the order of directory entries, chains and flags. An empty stream
    // is allowed and gets an empty chain.
    CfbWriter& add_stream(std::string name, std::vector<std::uint8_t> data) {
        streams_.push_back({std::move(name), std::move(data)});
        return *this;
    }
    // Lists the FAT sectors in a chain of DIFAT sectors, at most `per_sector`
    // ids each, instead of in the header's slots.
    CfbWriter& use_difat_sectors(std::size_t per_sector) {
        // Zero keeps the FAT ids in the header. The last slot of a DIFAT sector holds the link to
        // the next one, so per_sector may go up to sector size / 4 - 1, which is 127 at 512 bytes.
        difat_per_sector_ = per_sector;
        return *this;
    }

    std::vector<std::uint8_t> build();
    const CfbLayout& layout() const { return layout_; }

private:
    struct Stream {
        std::string name;
        std::vector<std::uint8_t> data;
    };
    static void write_name(std::vector<std::uint8_t>& b, std::size_t off, const std::string& name);

    // Log2 of the sector size; build() also writes it to the header and derives the version from
    // it.
    unsigned shift_;
    std::size_t difat_per_sector_ = 0;
    std::vector<Stream> streams_;
    CfbLayout layout_;
};

// Writes the name as UTF-16 units at the start of the entry at off and its length at byte 64. It
// writes no terminator itself and counts on the buffer being zero there.
inline void CfbWriter::write_name(std::vector<std::uint8_t>& b, std::size_t off,
                                  const std::string& name) {
    // Test names are ASCII, or Latin-1 written as UTF-8 two-byte forms.
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // Joins a two-byte form into one unit: C3 A9 gives (3 << 6) | 0x29 = 0xE9. A lead byte
        // with nothing after it is stored as it is.
        if (c >= 0xC0 && i + 1 < name.size()) {
            units.push_back(static_cast<std::uint16_t>((c & 0x1F) << 6 | (name[i + 1] & 0x3F)));
            ++i;
        } else {
            units.push_back(c);
        }
    }
    // The name field has 64 bytes, room for 31 units and the terminator; a longer name is cut.
    units.resize(std::min<std::size_t>(units.size(), 31));
    for (std::size_t i = 0; i < units.size(); ++i) put_u16(b, off + 2 * i, units[i]);
    // The length is in bytes and counts the terminator, so "Root Entry" with its 10 units gives
    // 22.
    put_u16(b, off + 64, static_cast<std::uint16_t>((units.size() + 1) * 2));
}

// Starts from a fresh layout and leaves streams_ untouched, so a second call without changes in
// between returns the same bytes.
inline std::vector<std::uint8_t> CfbWriter::build() {
    const std::uint32_t size = 1u << shift_;
    const std::uint32_t per_table = size / 4;
    // Rounds up to whole sectors: at 512 bytes, 513 bytes need 2 sectors and 0 bytes need none.
    auto sectors_for = [&](std::size_t bytes) { return static_cast<std::uint32_t>((bytes + size - 1) / size); };

    CfbLayout L;
    L.sector_size = size;
    std::size_t mini_count = 0;  // mini sectors in use
    std::vector<std::uint32_t> regular_counts;
    for (const Stream& s : streams_) {
        // Must agree with the cutoff stored at header offset 56. A stream of 4095 bytes takes 64
        // mini sectors, one of 4096 bytes takes 8 sectors of 512.
        const bool mini = s.data.size() < 4096;
        L.in_mini.push_back(mini);
        if (mini)
            mini_count += (s.data.size() + 63) / 64;
        // The zero for a mini stream keeps this vector in step with streams_, which the id
        // assignment below relies on.
        regular_counts.push_back(mini ? 0 : sectors_for(s.data.size()));
    }
    // The extra entry is the root, so there is a directory sector even without streams.
    const std::uint32_t dir_count = sectors_for((streams_.size() + 1) * 128);
    const std::uint32_t mini_fat_count = sectors_for(mini_count * 4);
    const std::uint32_t mini_stream_count = sectors_for(mini_count * 64);
    std::uint32_t content = dir_count + mini_fat_count + mini_stream_count;
    for (std::uint32_t c : regular_counts) content += c;

    std::uint32_t fat_count = 1, difat_count = 0;
    // The FAT has entries for its own sectors and for the DIFAT's, so its size depends on itself,
    // and the loop repeats until the counts agree. With 128 content sectors of 512 bytes, one FAT
    // sector makes 129 in total, which needs two; two make 130, which two still cover.
    for (;;) {
        const std::uint32_t total = fat_count + difat_count + content;
        const std::uint32_t need_fat = (total + per_table - 1) / per_table;
        std::uint32_t need_difat = 0;
        // Without forced DIFAT sectors the header takes the first 109 FAT ids and the rest spill
        // over, one slot per sector being kept for the link: 110 FAT sectors need (1 + 126) / 127
        // = 1 DIFAT sector.
        if (difat_per_sector_)
            need_difat = static_cast<std::uint32_t>((need_fat + difat_per_sector_ - 1) / difat_per_sector_);
        else if (need_fat > 109)
            need_difat = (need_fat - 109 + per_table - 2) / (per_table - 1);
        if (need_fat == fat_count && need_difat == difat_count) break;
        fat_count = std::max(fat_count, need_fat);
        difat_count = need_difat;
    }

    std::uint32_t next = 0;
    // Ids are handed out in sequence, so the order of the take() calls below is the order of
    // sectors in the file.
    auto take = [&](std::uint32_t n, std::vector<std::uint32_t>& into) {
        for (std::uint32_t i = 0; i < n; ++i) into.push_back(next++);
    };
    take(fat_count, L.fat_sectors);
    take(difat_count, L.difat_sectors);
    take(dir_count, L.dir_sectors);
    take(mini_fat_count, L.mini_fat_sectors);
    take(mini_stream_count, L.mini_stream_sectors);
    // Mini sectors are numbered on their own from 0, across all mini streams: streams of 100 and
    // 10 bytes get the chains {0, 1} and {2}.
    std::uint32_t next_mini = 0;
    for (std::size_t k = 0; k < streams_.size(); ++k) {
        std::vector<std::uint32_t> chain;
        if (L.in_mini[k]) {
            for (std::size_t i = 0; i < (streams_[k].data.size() + 63) / 64; ++i) chain.push_back(next_mini++);
        } else {
            take(regular_counts[k], chain);
        }
        L.stream_chains.push_back(std::move(chain));
    }
    const std::uint32_t total = next;

    // One sector more than the ids, for the header. The zero fill serves as padding after short
    // data and as the value of every field not written below.
    std::vector<std::uint8_t> out((std::size_t{total} + 1) * size, 0);
    // Header.
    static const std::uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(out.data(), sig, 8);
    put_u16(out, 24, 0x3E);
    put_u16(out, 26, shift_ == 12 ? 4 : 3);
    put_u16(out, 28, 0xFFFE);
    put_u16(out, 30, static_cast<std::uint16_t>(shift_));
    // 1 << 6 is the 64-byte mini sector used in the counts above.
    put_u16(out, 32, 6);
    // The number of directory sectors is filled in for 4096-byte sectors alone and stays 0
    // otherwise.
    put_u32(out, 40, shift_ == 12 ? dir_count : 0);
    put_u32(out, 44, fat_count);
    put_u32(out, 48, L.dir_sectors.front());
    put_u32(out, 56, 4096);
    // The test comes first because front() on an empty vector is undefined; a missing chain is
    // marked by cfb_end.
    put_u32(out, 60, mini_fat_count ? L.mini_fat_sectors.front() : cfb_end);
    put_u32(out, 64, mini_fat_count);
    put_u32(out, 68, difat_count ? L.difat_sectors.front() : cfb_end);
    put_u32(out, 72, difat_count);
    // Unused slots have to hold cfb_free, since a zero left there would name sector 0.
    for (std::size_t i = 0; i < 109; ++i) put_u32(out, 76 + 4 * i, cfb_free);
    std::size_t in_header = difat_per_sector_ ? 0 : std::min<std::size_t>(fat_count, 109);
    for (std::size_t i = 0; i < in_header; ++i) put_u32(out, 76 + 4 * i, L.fat_sectors[i]);
    // DIFAT sectors: ids, then the next DIFAT sector in the last slot.
    {
        // Carries on after the ids already in the header, and runs on from one DIFAT sector to the
        // next.
        std::size_t fat_i = in_header;
        const std::size_t per_difat = difat_per_sector_ ? difat_per_sector_ : per_table - 1;
        for (std::size_t d = 0; d < L.difat_sectors.size(); ++d) {
            const std::size_t off = L.sector_offset(L.difat_sectors[d]);
            // Slots left over when per_sector is small, or in the last DIFAT sector, stay marked
            // as free.
            for (std::size_t i = 0; i < per_table - 1; ++i) put_u32(out, off + 4 * i, cfb_free);
            for (std::size_t i = 0; i < per_difat && fat_i < fat_count; ++i)
                put_u32(out, off + 4 * i, L.fat_sectors[fat_i++]);
            put_u32(out, off + 4 * (per_table - 1),
                    d + 1 < L.difat_sectors.size() ? L.difat_sectors[d + 1] : cfb_end);
        }
    }
    // FAT.
    std::vector<std::uint32_t> fat(std::size_t{fat_count} * per_table, cfb_free);
    auto chain_fat = [&](const std::vector<std::uint32_t>& chain) {
        // Each entry names the sector after it: the chain {5, 6, 7} sets entry 5 to 6, entry 6 to
        // 7 and entry 7 to cfb_end. An empty chain changes nothing.
        for (std::size_t i = 0; i < chain.size(); ++i) fat[chain[i]] = i + 1 < chain.size() ? chain[i + 1] : cfb_end;
    };
    // The table's own sectors are marked rather than chained; they are found through the header
    // and the DIFAT.
    for (std::uint32_t id : L.fat_sectors) fat[id] = cfb_fat_sector;
    for (std::uint32_t id : L.difat_sectors) fat[id] = cfb_difat_sector;
    chain_fat(L.dir_sectors);
    chain_fat(L.mini_fat_sectors);
    chain_fat(L.mini_stream_sectors);
    for (std::size_t k = 0; k < streams_.size(); ++k)
        if (!L.in_mini[k]) chain_fat(L.stream_chains[k]);
    // The FAT fills whole sectors, so entries beyond the last sector of the file are written too,
    // as cfb_free.
    for (std::size_t i = 0; i < fat.size(); ++i) {
        const std::uint32_t per = per_table;
        put_u32(out, L.sector_offset(L.fat_sectors[i / per]) + (i % per) * 4, fat[i]);
    }
    // Mini FAT and mini stream.
    std::vector<std::uint8_t> mini_stream(mini_stream_count * std::size_t{size}, 0);
    if (mini_fat_count) {
        std::vector<std::uint32_t> mini_fat(std::size_t{mini_fat_count} * per_table, cfb_free);
        for (std::size_t k = 0; k < streams_.size(); ++k) {
            if (!L.in_mini[k]) continue;
            const auto& chain = L.stream_chains[k];
            for (std::size_t i = 0; i < chain.size(); ++i) {
                mini_fat[chain[i]] = i + 1 < chain.size() ? chain[i + 1] : cfb_end;
                // The last piece may be short: of 100 bytes, the second mini sector takes 36 and
                // the remaining 28 stay zero.
                const std::size_t n = std::min<std::size_t>(64, streams_[k].data.size() - i * 64);
                std::memcpy(mini_stream.data() + std::size_t{chain[i]} * 64, streams_[k].data.data() + i * 64, n);
            }
        }
        for (std::size_t i = 0; i < mini_fat.size(); ++i) put_u32(out, L.mini_fat_entry_offset(static_cast<std::uint32_t>(i)), mini_fat[i]);
        // The mini stream was sized in whole sectors, so copying a full sector stays inside it
        // even for the last one.
        for (std::size_t s = 0; s < L.mini_stream_sectors.size(); ++s)
            std::memcpy(out.data() + L.sector_offset(L.mini_stream_sectors[s]), mini_stream.data() + s * size, size);
    }
    // Regular streams.
    for (std::size_t k = 0; k < streams_.size(); ++k) {
        if (L.in_mini[k]) continue;
        const auto& data = streams_[k].data;
        const auto& chain = L.stream_chains[k];
        for (std::size_t i = 0; i < chain.size(); ++i) {
            // Limits the last copy to what the stream still has; the rest of its sector stays
            // zero.
            const std::size_t n = std::min<std::size_t>(size, data.size() - i * size);
            std::memcpy(out.data() + L.sector_offset(chain[i]), data.data() + i * size, n);
        }
    }
    // Directory: the root, then the streams as a chain of right siblings.
    layout_ = L;
    const std::size_t entries = std::size_t{dir_count} * (size / 128);
    // Goes through every slot of the directory sectors, used or not, because a link left at zero
    // would point at entry 0, the root.
    for (std::size_t e = 0; e < entries; ++e) {
        const std::size_t off = layout_.dir_entry_offset(e);
        put_u32(out, off + 68, cfb_free);  // left sibling
        put_u32(out, off + 72, cfb_free);  // right sibling
        put_u32(out, off + 76, cfb_free);  // child
        // Slots past the last stream keep just the free links; their type byte and name stay zero.
        if (e > streams_.size()) continue;
        out[off + 67] = 1;  // black
        if (e == 0) {
            write_name(out, off, "Root Entry");
            out[off + 66] = 5;
            // The root's child is the first stream, and each stream links to the next: with three
            // streams, root to 1, 1 to 2, 2 to 3, and 3 has no right sibling.
            if (!streams_.empty()) put_u32(out, off + 76, 1);
            put_u32(out, off + 116, mini_stream_count ? L.mini_stream_sectors.front() : cfb_end);
            // Counts the mini sectors in use, not the sectors holding them: three mini sectors
            // give 192 although they sit in a 512-byte sector.
            put_u64(out, off + 120, mini_count * 64);
            continue;
        }
        const Stream& s = streams_[e - 1];
        write_name(out, off, s.name);
        out[off + 66] = 2;
        if (e < streams_.size()) put_u32(out, off + 72, static_cast<std::uint32_t>(e + 1));
        const auto& chain = L.stream_chains[e - 1];
        // An empty stream has no first sector, so its start is the end marker.
        put_u32(out, off + 116, chain.empty() ? cfb_end : chain.front());
        // With 512-byte sectors just the low half of the size is written, and the high half keeps
        // its zero.
        if (shift_ == 12)
            put_u64(out, off + 120, s.data.size());
        else
            put_u32(out, off + 120, static_cast<std::uint32_t>(s.data.size()));
    }
    return out;
}

}  // namespace lorvane::testing
