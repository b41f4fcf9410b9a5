#pragma once
// A ZIP archive reader over a ByteSource: the central directory (ZIP64
// included) read once at opening, entries looked up by exact name, each
// entry's data streamed through the inflate interface with its CRC-32 and
// its declared size checked.  Only stored and deflated entries are read;
// encrypted entries are refused.
//
// Nothing from the file is trusted: every length, count and offset is
// checked against the bytes actually there before it is used, so a forged
// archive yields an error value, never a read past a buffer, an allocation
// larger than the file can justify, or endless output.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_source.hpp"
#include "platform/hash.hpp"
#include "platform/inflate.hpp"
#include "platform/io_error.hpp"
#include "platform/result.hpp"

namespace lorvane::platform {

enum class ZipErrorKind : unsigned char {
    Io,                      // "i/o error: {}"
    InvalidArchive,          // "invalid Zip archive: {}"
    UnsupportedArchive,      // "unsupported Zip archive: {}"
    FileNotFound,            // "specified file not found in archive"
    InvalidPassword,         // "provided password is incorrect"
    UnsupportedCompression,  // "compression method not supported: {}"
    SizeLimitExceeded,       // "decompressed size {} exceeds limit {}"
    UnknownSize,             // "decompressed size is unknown, so a size limit cannot be checked"
};

class ZipError {
public:
    ZipError() = default;  // an empty value, for containers of results
    static ZipError io(IoError e);
    static ZipError invalid(std::string detail);
    static ZipError unsupported(std::string detail);
    static ZipError not_found();
    static ZipError invalid_password();
    static ZipError unsupported_method(std::uint16_t method);
    static ZipError size_limit_exceeded(std::uint64_t size, std::uint64_t limit);
    static ZipError unknown_size();

    ZipErrorKind kind() const noexcept { return kind_; }
    bool is_not_found() const noexcept { return kind_ == ZipErrorKind::FileNotFound; }
    // The I/O error of an Io error (empty otherwise).
    const IoError& io_error() const noexcept { return io_; }
    // The detail of InvalidArchive and UnsupportedArchive, the method name of
    // UnsupportedCompression.
    const std::string& detail() const noexcept { return detail_; }
    std::string message() const;

    friend bool operator==(const ZipError& a, const ZipError& b) {
        return a.kind_ == b.kind_ && a.io_ == b.io_ && a.detail_ == b.detail_ &&
               a.size_ == b.size_ && a.limit_ == b.limit_;
    }

private:
    ZipError(ZipErrorKind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    ZipErrorKind kind_ = ZipErrorKind::InvalidArchive;
    IoError io_;
    std::string detail_;
    std::uint64_t size_ = 0;
    std::uint64_t limit_ = 0;
};

// The compression methods this reader decodes.
inline constexpr std::uint16_t zip_method_stored = 0;
inline constexpr std::uint16_t zip_method_deflated = 8;

// One central-directory record.
struct ZipEntry {
    std::string name;      // decoded: UTF-8 when flag bit 11 says so, else CP437
    std::string raw_name;  // the name bytes as stored
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t header_offset = 0;  // of the local file header

    bool is_encrypted() const noexcept { return flags & 0x0001; }
    bool has_data_descriptor() const noexcept { return flags & 0x0008; }
    bool is_utf8() const noexcept { return flags & 0x0800; }
    bool is_dir() const noexcept { return !name.empty() && name.back() == '/'; }
};

struct ZipOptions {
    InflateBackend inflate = default_inflate_backend();
};

class ZipArchive;

// The decompressed data of one entry, in order.  Borrows the archive's byte
// source: the archive must outlive it, and only one entry reader may read at
// a time (each read positions the source itself, so readers may be opened
// one after another and even interleaved, but not used from two threads).
// Errors while reading are I/O errors: the source's own, or a text naming
// what is wrong with the entry's data (corrupt deflate data, a CRC-32
// mismatch, data longer or shorter than the central directory declares).
class ZipEntryReader final : public ByteReader {
public:
    ~ZipEntryReader() override;
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    Result<std::size_t, IoError> read(std::span<std::uint8_t> out) override;

    // The declared decompressed size and how much has been handed out.
    std::uint64_t size() const noexcept { return size_; }
    std::uint64_t position() const noexcept { return produced_; }

private:
    friend class ZipArchive;
    struct Init;
    explicit ZipEntryReader(Init&& init);

    Result<std::size_t, IoError> read_stored(std::span<std::uint8_t> out);
    Result<std::size_t, IoError> read_deflated(std::span<std::uint8_t> out);
    Result<std::span<const std::uint8_t>, IoError> compressed_input();
    Result<void, IoError> finish_deflate();
    Result<void, IoError> check_crc(std::uint32_t crc) const;

    ByteSource* source_;
    std::span<const std::uint8_t> memory_;  // the whole source, when it is in memory
    std::uint64_t data_pos_;                // next compressed byte (absolute offset)
    std::uint64_t data_end_;                // end of the compressed data
    std::uint64_t size_;
    std::uint64_t produced_ = 0;
    std::uint32_t expected_crc_;
    std::uint32_t stored_crc_ = 0;
    bool deflated_;
    bool done_ = false;
    std::unique_ptr<Inflater> inflater_;
    std::unique_ptr<std::uint8_t[]> in_buf_;  // compressed bytes read from a file
    std::size_t in_len_ = 0;
    std::size_t in_used_ = 0;
};

class ZipArchive {
public:
    // Reads the central directory.  The archive owns the source from here on.
    static Result<ZipArchive, ZipError> open(std::unique_ptr<ByteSource> source,
                                             ZipOptions options = {});

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    // Entries in central-directory order.
    const std::vector<ZipEntry>& entries() const noexcept { return entries_; }
    std::size_t size() const noexcept { return entries_.size(); }
    std::string_view comment() const noexcept { return comment_; }

    // The entry stored under exactly this name (its decoded name, or its raw
    // bytes when they are UTF-8), or null.  With two entries of one name the
    // later one in the central directory answers.
    const ZipEntry* find(std::string_view name) const;
    // The index of that entry in entries(), or SIZE_MAX.
    std::size_t index_of(std::string_view name) const;

    // A reader over an entry's data.  By name, a missing entry gives
    // FileNotFound (is_not_found()); every other failure has another kind.
    Result<std::unique_ptr<ZipEntryReader>, ZipError> open_entry(std::string_view name);
    Result<std::unique_ptr<ZipEntryReader>, ZipError> open_entry(std::size_t index);

    // An entry's whole data, refused with SizeLimitExceeded before any
    // reading when the declared size is larger than limit.
    Result<std::vector<std::uint8_t>, ZipError> read_entry(std::string_view name,
                                                           std::uint64_t limit = UINT64_MAX);
    Result<std::vector<std::uint8_t>, ZipError> read_entry(std::size_t index,
                                                           std::uint64_t limit = UINT64_MAX);

    ByteSource& source() noexcept { return *source_; }

private:
    ZipArchive() = default;
    Result<void, ZipError> read_central_directory();
    void build_index();

    std::unique_ptr<ByteSource> source_;
    ZipOptions options_;
    std::uint64_t source_size_ = 0;
    std::vector<ZipEntry> entries_;
    std::string comment_;
    TextMap<std::size_t> index_;
};

}  // namespace lorvane::platform
