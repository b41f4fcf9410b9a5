#pragma once
// OLE2 compound files (the container of legacy Office documents): the
// allocation tables and the directory are loaded once by
// open_compound_file; streams are then read by name.  The compound file keeps
// no reference to its byte source: every read is given the source again.
//
// Every table and every stream is bounded by the length of the source, so a
// forged header cannot make the reader allocate more than the file holds;
// chains that leave their table or run in a circle end in SectorBeyondEof.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/cfb_error.hpp"
#include "platform/byte_source.hpp"
#include "platform/result.hpp"

namespace lorvane {

// One directory entry: its name, the first sector of its chain and its
// stream size in bytes.
struct Directory {
    std::string name;
    std::uint32_t start = 0;
    std::uint64_t len = 0;
    friend bool operator==(const Directory&, const Directory&) = default;
};

// The bytes of the source after the header, read so far and in order (or,
// for mini sectors, the mini stream).  Sector n is bytes n * sector_size up
// to (n + 1) * sector_size.
struct SectorCache {
    std::vector<std::uint8_t> bytes;
    std::uint32_t sector_size = 512;
    std::uint64_t highest_id = 0;     // ids above it fail with SectorBeyondEof
    std::uint64_t source_offset = 0;  // source offset of bytes[0] (regular sectors)
    bool reads_source = true;         // false for the mini stream, which is loaded whole
    bool source_ended = false;        // a read met the end of the source
};

struct CompoundFile {
    SectorCache sectors;
    std::vector<std::uint32_t> fat;
    SectorCache mini_sectors;
    std::vector<std::uint32_t> mini_fat;
    std::vector<Directory> directory;  // in directory-stream order
};

// Opens the compound file whose first byte is at the source's current
// position; `length` is the source's total length in bytes.
Result<CompoundFile, CfbReadError> open_compound_file(platform::ByteSource& source,
                                                      std::uint64_t length);

// The bytes of the first entry whose name matches `name` (same length, ASCII
// letters compared without case); StreamNotFound(name) when none does.
Result<std::vector<std::uint8_t>, CfbReadError> read_cfb_stream(CompoundFile& file,
                                                                std::string_view name,
                                                                platform::ByteSource& source);

// The same bytes as read_cfb_stream, taking the sector cache's memory for
// them where it can: when the stream lies in regular sectors whose ids only
// increase along its chain (as writers lay large streams out, whatever else
// they put between them), its sectors are moved down within the cache, which
// becomes the stream, and the cache starts again empty (it refills from the
// source when a sector is next wanted).  Otherwise the bytes are copied
// into a buffer of the stream's size and the cache is left as it is.
Result<std::vector<std::uint8_t>, CfbReadError> take_cfb_stream(CompoundFile& file, std::string_view name,
                                                                platform::ByteSource& source);

// Whether an entry of that name (matched as read_cfb_stream does) exists.
bool cfb_has_entry(const CompoundFile& file, std::string_view name);

}  // namespace lorvane
