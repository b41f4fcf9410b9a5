#pragma once
// A libFuzzer custom mutator for targets whose inputs are whole containers
// (ZIP packages, compound files).  Byte mutations of a package mostly break
// a checksum or a deflate stream, so the parsers of what it holds are seldom
// reached; so half of the mutations take the container apart, mutate one
// member (a ZIP entry, a compound-file stream) and put it together again
// with its checksums and sector chains right (container_parts.hpp; ZIP
// entries deflated again, so the input stays small).  The other half mutate
// the bytes as they are, which reaches the headers, sizes and offsets of
// the container itself.  An input that is no container, or a result that
// would not fit, is mutated as bytes.
//
// Include in one target and define the entry point with
// LORVANE_CONTAINER_MUTATOR.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "container_parts.hpp"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace lorvane::fuzzing {

// A raw deflate stream of the data (what a ZIP entry of method 8 holds).
inline std::string deflate_raw(const std::string& data) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return r == Z_STREAM_END ? out : std::string();
}

// Mutates `member` in place, giving it room to grow.
inline void mutate_member(std::vector<std::uint8_t>& member, std::size_t room) {
    const std::size_t size = member.size();
    member.resize(size + room + 1);
    member.resize(LLVMFuzzerMutate(member.data(), size, member.size()));
}

inline std::size_t mutate_container(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed) {
    auto as_bytes = [&] { return LLVMFuzzerMutate(data, size, max_size); };
    if (seed % 2 == 0 || size < 8) return as_bytes();
    const std::vector<std::uint8_t> input(data, data + size);
    const std::size_t room = max_size > size ? max_size - size : 0;
    std::vector<std::uint8_t> out;
    if (std::memcmp(data, "PK\x03\x04", 4) == 0) {
        auto parts = testing::unzip(input);
        if (!parts || parts->empty()) return as_bytes();
        testing::ZipPart& part = (*parts)[(seed / 2) % parts->size()];
        std::vector<std::uint8_t> member(part.data.begin(), part.data.end());
        mutate_member(member, room);
        part.data.assign(member.begin(), member.end());
        for (testing::ZipPart& p : *parts) {
            p.deflated = true;
            p.deflate_stream = deflate_raw(p.data);
        }
        out = testing::zip_bytes(*parts);
    } else if (std::memcmp(data, "\xD0\xCF\x11\xE0", 4) == 0) {
        auto streams = testing::unpack_cfb(input);
        if (!streams) return as_bytes();
        // Mostly the workbook stream, sometimes another (the property sets).
        const std::size_t pick = (seed / 2) % 4 == 0 ? (seed / 8) % streams->list.size() : streams->workbook;
        mutate_member(streams->list[pick].second, room);
        out = testing::pack_cfb(*streams);
    } else {
        return as_bytes();
    }
    if (out.size() > max_size) return as_bytes();
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

}  // namespace lorvane::fuzzing

#ifdef LORVANE_CONTAINER_MUTATOR
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
    return lorvane::fuzzing::mutate_container(data, size, max_size, seed);
}
#endif
