/*
 * Reads ZIP archives from a ByteSource: opening one parses the central directory into a list of
 * entries and a name index, and each entry, stored or deflated, is then streamed by its own
 * reader. Sizes, method and CRC come from the central directory; the local header only tells where
 * the data starts. Readers keep a plain pointer to the archive's source, which must outlive them.
 * A source that exposes its whole content as memory is read in place, any other through seeks and
 * buffers. The declared size bounds the output, and the CRC-32 is compared once that size is
 * reached.
 */
#include "platform/zip.hpp"

#include <algorithm>
#include <cstring>

#include "platform/cp437.hpp"
#include "platform/little_endian.hpp"
#include "platform/text_format.hpp"
#include "platform/utf8.hpp"

namespace lorvane::platform {

// --- errors -----------------------------------------------------------------

ZipError ZipError::io(IoError e) {
    // The detail text stays empty here; message() takes the wording from the wrapped IoError
    // instead.
    ZipError z(ZipErrorKind::Io, {});
    z.io_ = std::move(e);
    return z;
}
ZipError ZipError::invalid(std::string detail) {
    return ZipError(ZipErrorKind::InvalidArchive, std::move(detail));
}
ZipError ZipError::unsupported(std::string detail) {
    return ZipError(ZipErrorKind::UnsupportedArchive, std::move(detail));
}
ZipError ZipError::not_found() { return ZipError(ZipErrorKind::FileNotFound, {}); }
ZipError ZipError::invalid_password() { return ZipError(ZipErrorKind::InvalidPassword, {}); }

// Names the method when it is in the table and otherwise falls back to the bare number: 12 gives
// "Bzip2 (method 12)", 97 gives "method 97".
ZipError ZipError::unsupported_method(std::uint16_t method) {
    const char* name = nullptr;
    switch (method) {
        case 1: name = "Shrink"; break;
        case 2: case 3: case 4: case 5: name = "Reduce"; break;
        case 6: name = "Implode"; break;
        case 9: name = "Deflate64"; break;
        case 12: name = "Bzip2"; break;
        case 14: name = "Lzma"; break;
        case 93: name = "Zstd"; break;
        case 95: name = "Xz"; break;
        case 98: name = "Ppmd"; break;
        case 99: name = "Aes"; break;
        default: break;
    }
    return ZipError(ZipErrorKind::UnsupportedCompression,
                    name ? format("{} (method {})", name, method) : format("method {}", method));
}

ZipError ZipError::size_limit_exceeded(std::uint64_t size, std::uint64_t limit) {
    ZipError z(ZipErrorKind::SizeLimitExceeded, {});
    z.size_ = size;
    z.limit_ = limit;
    return z;
}

ZipError ZipError::unknown_size() { return ZipError(ZipErrorKind::UnknownSize, {}); }

std::string ZipError::message() const {
    switch (kind_) {
        case ZipErrorKind::Io: return format("i/o error: {}", io_.message());
        case ZipErrorKind::InvalidArchive: return format("invalid Zip archive: {}", detail_);
        case ZipErrorKind::UnsupportedArchive: return format("unsupported Zip archive: {}", detail_);
        case ZipErrorKind::FileNotFound: return "specified file not found in archive";
        case ZipErrorKind::InvalidPassword: return "provided password is incorrect";
        case ZipErrorKind::UnsupportedCompression:
            return format("compression method not supported: {}", detail_);
        case ZipErrorKind::SizeLimitExceeded:
            return format("decompressed size {} exceeds limit {}", size_, limit_);
        case ZipErrorKind::UnknownSize:
            return "decompressed size is unknown, so a size limit cannot be checked";
    }
    // Reached only if kind_ holds a value outside the enumerators handled above.
    return {};
}

namespace {

// Record signatures as le32 reads them from the file, so the low byte comes first on disk:
// 0x04034b50 is stored as 50 4b 03 04.
constexpr std::uint32_t sig_local = 0x04034b50;
constexpr std::uint32_t sig_central = 0x02014b50;
constexpr std::uint32_t sig_end = 0x06054b50;
constexpr std::uint32_t sig_end64 = 0x06064b50;
constexpr std::uint32_t sig_locator64 = 0x07064b50;

// Sizes of the fixed part of each record. Names, extra fields and comments of variable length
// follow that part and are bounded separately.
constexpr std::size_t end_record_size = 22;
constexpr std::size_t locator64_size = 20;
constexpr std::size_t end64_record_size = 56;
constexpr std::size_t central_record_size = 46;
constexpr std::size_t local_header_size = 30;
constexpr std::size_t max_comment = 0xFFFF;

// Compressed bytes are read from a file in pieces of this size.
constexpr std::size_t input_chunk = 64 * 1024;
// One call of the decoder is fed at most this much of an in-memory source.
constexpr std::size_t memory_chunk = std::size_t{1} << 30;

// The one reader of untrusted lengths inside a block already in memory:
// take(n) hands out the next n bytes or fails, never reading past the block.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    Result<std::span<const std::uint8_t>, ZipError> take(std::uint64_t n, const char* what) {
        // pos_ never exceeds the block size, so the subtraction cannot wrap. Comparing n with what
        // is left, rather than pos_ + n with the size, keeps a huge 64-bit n from overflowing the
        // test; it also makes the narrowing casts below lossless.
        if (n > bytes_.size() - pos_)
            return fail(ZipError::invalid(format("{} runs past the end of its record", what)));
        auto out = bytes_.subspan(pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return out;
    }
    std::size_t remaining() const { return bytes_.size() - pos_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// True when [offset, offset + n) lies inside a source of `size` bytes; no
// addition can overflow.
bool fits(std::uint64_t offset, std::uint64_t n, std::uint64_t size) {
    // The order matters: size - offset is evaluated only once offset <= size holds. With size 100
    // and offset 90, n = 10 passes and n = 20 fails.
    return offset <= size && n <= size - offset;
}

// n bytes at offset: a view of an in-memory source, or read into scratch.
Result<std::span<const std::uint8_t>, ZipError> fetch(ByteSource& src, std::uint64_t size,
                                                      std::uint64_t offset, std::uint64_t n,
                                                      std::vector<std::uint8_t>& scratch,
                                                      const char* what) {
    // The range is checked before anything is allocated, so scratch can never grow beyond the size
    // of the source, whatever length a record claims.
    if (!fits(offset, n, size))
        return fail(ZipError::invalid(format("{} runs past the end of the file", what)));
    const auto memory = src.contiguous();
    // Offsets count from the start of the source, so a view is usable only if it covers all of it.
    // An empty or partial view falls through to the seek and read.
    if (!memory.empty() && memory.size() == size)
        return memory.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(n));
    // The returned span points into scratch, so the caller must keep scratch alive and unchanged
    // for as long as it uses the result.
    scratch.resize(static_cast<std::size_t>(n));
    auto sought = src.seek(offset);
    if (!sought) return fail(ZipError::io(std::move(sought).error()));
    auto got = src.read_exact(scratch);
    if (!got) return fail(ZipError::io(std::move(got).error()));
    return std::span<const std::uint8_t>(scratch);
}

std::string decode_name(std::string_view raw, bool utf8_flag) {
    // A name flagged as UTF-8 that is not valid UTF-8 falls back to CP437,
    // which maps every byte, so every name has a text.
    if (utf8_flag && is_valid_utf8(raw)) return std::string(raw);
    return decode_cp437(raw);
}

// The ZIP64 extended-information extra field: 64-bit values for whichever
// 32-bit fields of the record are saturated, in this order.
Result<void, ZipError> apply_zip64_extra(std::span<const std::uint8_t> extra, ZipEntry& e,
                                         bool size_sat, bool csize_sat, bool offset_sat) {
    Cursor c(extra);
    // Each field is a 2-byte id, a 2-byte length and a body. One to three leftover bytes cannot
    // hold another header and are ignored.
    while (c.remaining() >= 4) {
        const auto head = LV_TRY(c.take(4, "extra field"));
        const std::uint16_t id = le16(head.data());
        const std::uint16_t len = le16(head.data() + 2);
        const auto body = LV_TRY(c.take(len, "extra field"));
        // The body has already been taken, so continuing lands on the next field's header.
        if (id != 0x0001) continue;
        // A cursor of its own confines the 8-byte reads to this field's body; a body too short for
        // the values it owes is an error rather than a read into the next field.
        Cursor f(body);
        // Only saturated fields have a value here, so each one present moves the later ones along.
        // If the size and the offset are saturated but the compressed size is not, bytes 0 to 7
        // are the size and bytes 8 to 15 the offset.
        if (size_sat) e.uncompressed_size = le64(LV_TRY(f.take(8, "ZIP64 extra field")).data());
        if (csize_sat) e.compressed_size = le64(LV_TRY(f.take(8, "ZIP64 extra field")).data());
        if (offset_sat) e.header_offset = le64(LV_TRY(f.take(8, "ZIP64 extra field")).data());
        return ok;
    }
    // No ZIP64 field was found, which is not an error: a saturated value then stays as the literal
    // 0xFFFFFFFF.
    return ok;
}

}  // namespace

// --- archive ------------------------------------------------------------------

ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

Result<ZipArchive, ZipError> ZipArchive::open(std::unique_ptr<ByteSource> source,
                                              ZipOptions options) {
    // A null source or an unavailable backend is a mistake of the caller and throws, while a
    // damaged or unsupported archive comes back as a ZipError.
    if (!source) throw InternalFault("ZipArchive::open without a source");
    if (!inflate_backend_available(options.inflate))
        throw InternalFault("ZipArchive::open with an inflate backend not built in");
    ZipArchive archive;
    archive.source_ = std::move(source);
    archive.options_ = options;
    // The index is built from entries_, so the directory must be read in full first. A failure
    // here returns before any archive is handed out.
    LV_TRY_VOID(archive.read_central_directory());
    archive.build_index();
    return archive;
}

Result<void, ZipError> ZipArchive::read_central_directory() {
    ByteSource& src = *source_;
    auto size = src.size();
    if (!size) return fail(ZipError::io(std::move(size).error()));
    source_size_ = size.value();
    // Each record read from a file gets its own buffer, so no view below
    // outlives the bytes it shows.
    std::vector<std::uint8_t> tail_bytes, locator_bytes, record_bytes, directory_bytes;

    // The end record sits in the last 22 + 65535 bytes (its comment may run
    // to 65535 bytes).  Searched from the end: the last signature whose
    // record and comment fit inside the file.
    if (source_size_ < end_record_size)
        return fail(ZipError::invalid("file is too small to hold an end of central directory record"));
    // At most 22 + 65535 = 65557 bytes are fetched; a smaller file is fetched whole, with
    // window_start at 0.
    const std::uint64_t window =
        std::min<std::uint64_t>(source_size_, end_record_size + max_comment);
    const std::uint64_t window_start = source_size_ - window;
    const auto tail = LV_TRY(fetch(src, source_size_, window_start, window, tail_bytes,
                                   "end of central directory record"));
    std::uint64_t end_pos = UINT64_MAX;
    // The start value is one past the last position where a full record fits, and the test lowers
    // i before the body uses it. A 22-byte tail starts at 1 and tries only i = 0, and the unsigned
    // counter never wraps inside the body.
    for (std::size_t i = tail.size() - end_record_size + 1; i-- > 0;) {
        if (le32(tail.data() + i) != sig_end) continue;
        const std::size_t comment_len = le16(tail.data() + i + 20);
        // Weeds out signature bytes that occur by chance, such as inside a comment. In a 100-byte
        // tail with a match at 70, 100 - 70 - 22 = 8 bytes are left, so a comment length of 10 is
        // rejected and the search goes on backwards. Bytes left over after the comment are
        // accepted.
        if (comment_len <= tail.size() - i - end_record_size) {
            end_pos = window_start + i;
            break;
        }
    }
    if (end_pos == UINT64_MAX)
        return fail(ZipError::invalid("could not find the end of central directory record"));

    const std::uint8_t* e = tail.data() + (end_pos - window_start);
    // The 16-bit and 32-bit fields are widened at once, so that the ZIP64 record can overwrite the
    // same variables with its larger values.
    std::uint64_t disk = le16(e + 4);
    std::uint64_t cd_disk = le16(e + 6);
    std::uint64_t cd_size = le32(e + 12);
    std::uint64_t cd_offset = le32(e + 16);
    std::uint64_t entry_count = le16(e + 10);
    const std::size_t comment_len = le16(e + 20);
    // The search above has already shown that the comment lies inside tail, so this copy needs no
    // further check.
    comment_.assign(reinterpret_cast<const char*>(e + end_record_size), comment_len);
    std::uint64_t records_end = end_pos;  // the central directory must end before this

    // A ZIP64 locator right before the end record points to the ZIP64 end
    // record, whose 64-bit fields take the place of the saturated ones.
    if (end_pos >= locator64_size) {
        const auto loc = LV_TRY(fetch(src, source_size_, end_pos - locator64_size, locator64_size,
                                      locator_bytes, "ZIP64 end of central directory locator"));
        // Without the locator signature these 20 bytes belong to something else, and the values of
        // the plain end record stand.
        if (le32(loc.data()) == sig_locator64) {
            const std::uint64_t rec_offset = le64(loc.data() + 8);
            const std::uint64_t locator_pos = end_pos - locator64_size;
            // The record must lie wholly before its locator, which also keeps rec_offset from
            // pointing past the file.
            if (!fits(rec_offset, end64_record_size, locator_pos))
                return fail(ZipError::invalid("ZIP64 end of central directory record runs past its locator"));
            const auto rec = LV_TRY(fetch(src, source_size_, rec_offset, end64_record_size, record_bytes,
                                          "ZIP64 end of central directory record"));
            if (le32(rec.data()) != sig_end64)
                return fail(ZipError::invalid("ZIP64 end of central directory record not found"));
            // Once a locator is found, all five values come from the ZIP64 record, whether or not
            // the plain fields were saturated.
            disk = le32(rec.data() + 16);
            cd_disk = le32(rec.data() + 20);
            entry_count = le64(rec.data() + 32);
            cd_size = le64(rec.data() + 40);
            cd_offset = le64(rec.data() + 48);
            // The directory must now end before the ZIP64 record, which itself lies ahead of the
            // plain end record.
            records_end = rec_offset;
        }
    }

    if (disk != 0 || cd_disk != 0)
        return fail(ZipError::unsupported("multi-disk archives are not supported"));
    if (!fits(cd_offset, cd_size, records_end))
        return fail(ZipError::invalid("central directory runs past the end of the file"));

    const auto cd =
        LV_TRY(fetch(src, source_size_, cd_offset, cd_size, directory_bytes, "central directory"));
    // The declared count only sizes the list, and only as far as the
    // directory's bytes can hold that many records.
    entries_.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(entry_count, cd_size / central_record_size)));
    Cursor c(cd);
    // The directory's byte length drives the loop, not the declared count. Every byte must belong
    // to a complete record, so trailing bytes that do not form one fail the open.
    while (c.remaining() > 0) {
        const auto rec = LV_TRY(c.take(central_record_size, "central directory record"));
        if (le32(rec.data()) != sig_central)
            return fail(ZipError::invalid(format("invalid central directory record signature at entry {}",
                                                 entries_.size())));
        ZipEntry entry;
        entry.flags = le16(rec.data() + 8);
        entry.method = le16(rec.data() + 10);
        entry.crc32 = le32(rec.data() + 16);
        entry.compressed_size = le32(rec.data() + 20);
        entry.uncompressed_size = le32(rec.data() + 24);
        const std::uint16_t name_len = le16(rec.data() + 28);
        const std::uint16_t extra_len = le16(rec.data() + 30);
        const std::uint16_t comment_length = le16(rec.data() + 32);
        entry.header_offset = le32(rec.data() + 42);
        const auto name = LV_TRY(c.take(name_len, "entry name"));
        const auto extra = LV_TRY(c.take(extra_len, "extra field"));
        LV_TRY_VOID(c.take(comment_length, "entry comment"));
        entry.raw_name.assign(reinterpret_cast<const char*>(name.data()), name.size());
        entry.name = decode_name(entry.raw_name, entry.is_utf8());
        // The three flags are worked out from the 32-bit values before the call overwrites any of
        // them.
        LV_TRY_VOID(apply_zip64_extra(extra, entry, entry.uncompressed_size == 0xFFFFFFFF,
                                      entry.compressed_size == 0xFFFFFFFF,
                                      entry.header_offset == 0xFFFFFFFF));
        entries_.push_back(std::move(entry));
    }
    return ok;
}

void ZipArchive::build_index() {
    index_.reserve(entries_.size());
    // Assignment lets the last of several entries with the same name win. The earlier ones stay
    // reachable by their position in entries_.
    for (std::size_t i = 0; i < entries_.size(); ++i) index_[entries_[i].name] = i;
    // Names written as UTF-8 without the flag decode as CP437; their raw
    // bytes answer too, unless a decoded name already holds that key.
    TextMap<std::size_t> aliases;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const ZipEntry& e = entries_[i];
        // For example, an unflagged name with the bytes C3 A9 decodes as two CP437 characters, but
        // a lookup with the UTF-8 text "é" finds it through its alias.
        if (e.raw_name != e.name && is_valid_utf8(e.raw_name) && !index_.count(e.raw_name))
            aliases[e.raw_name] = i;
    }
    // merge leaves keys that index_ already holds untouched, so an alias cannot displace a decoded
    // name.
    index_.merge(aliases);
}

std::size_t ZipArchive::index_of(std::string_view name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? SIZE_MAX : it->second;
}

const ZipEntry* ZipArchive::find(std::string_view name) const {
    const std::size_t i = index_of(name);
    // The pointer refers to an element of entries_ and is valid only while that list lives.
    return i == SIZE_MAX ? nullptr : &entries_[i];
}

// Carries the constructor's arguments. The entry is read only during construction, but the source
// pointer is kept by the reader for its whole life.
struct ZipEntryReader::Init {
    ByteSource* source;
    std::uint64_t data_pos;
    const ZipEntry* entry;
    InflateBackend backend;
};

Result<std::unique_ptr<ZipEntryReader>, ZipError> ZipArchive::open_entry(std::string_view name) {
    const std::size_t i = index_of(name);
    if (i == SIZE_MAX) return fail(ZipError::not_found());
    return open_entry(i);
}

Result<std::unique_ptr<ZipEntryReader>, ZipError> ZipArchive::open_entry(std::size_t index) {
    if (index >= entries_.size()) return fail(ZipError::not_found());
    const ZipEntry& e = entries_[index];
    if (e.is_encrypted())
        return fail(ZipError::unsupported("encrypted entries are not supported"));
    if (e.method != zip_method_stored && e.method != zip_method_deflated)
        return fail(ZipError::unsupported_method(e.method));
    // The stored path counts its reads by the uncompressed size, while the range check below
    // covers the compressed size. Only when both are equal does that check cover every byte the
    // reader will touch.
    if (e.method == zip_method_stored && e.compressed_size != e.uncompressed_size)
        return fail(ZipError::invalid("stored entry whose compressed and uncompressed sizes differ"));

    // The local header's own lengths decide where the data starts; its sizes
    // and CRC are not used (they are zero when a data descriptor follows).
    std::vector<std::uint8_t> scratch;
    const auto local = LV_TRY(fetch(*source_, source_size_, e.header_offset, local_header_size,
                                    scratch, "local file header"));
    if (le32(local.data()) != sig_local)
        return fail(ZipError::invalid("invalid local file header signature"));
    // A header at 1000 with a 5-byte name and a 28-byte extra field puts the data at 1000 + 30 + 5
    // + 28 = 1063. The sum cannot overflow, because fetch has already shown that the header lies
    // inside the source.
    const std::uint64_t data_pos =
        e.header_offset + local_header_size + le16(local.data() + 26) + le16(local.data() + 28);
    if (!fits(data_pos, e.compressed_size, source_size_))
        return fail(ZipError::invalid("entry data runs past the end of the file"));
    return std::unique_ptr<ZipEntryReader>(
        new ZipEntryReader(ZipEntryReader::Init{source_.get(), data_pos, &e, options_.inflate}));
}

Result<std::vector<std::uint8_t>, ZipError> ZipArchive::read_entry(std::string_view name,
                                                                   std::uint64_t limit) {
    const std::size_t i = index_of(name);
    if (i == SIZE_MAX) return fail(ZipError::not_found());
    return read_entry(i, limit);
}

Result<std::vector<std::uint8_t>, ZipError> ZipArchive::read_entry(std::size_t index,
                                                                   std::uint64_t limit) {
    if (index >= entries_.size()) return fail(ZipError::not_found());
    const std::uint64_t size = entries_[index].uncompressed_size;
    // The limit is inclusive and is tested against the declared size before the entry is opened,
    // so an oversized entry costs no reading.
    if (size > limit) return fail(ZipError::size_limit_exceeded(size, limit));
    auto reader = LV_TRY(open_entry(index));
    std::vector<std::uint8_t> out;
    // The declared size is only a hint: a forged one must not reserve more
    // than a modest start; the reader stops at the declared size anyway.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, 16u << 20)));
    auto got = reader->read_to_end(out);
    // Everything that goes wrong while decoding arrives as an IoError, so a checksum mismatch is
    // reported here under the Io kind too.
    if (!got) return fail(ZipError::io(std::move(got).error()));
    return out;
}

// --- entry reader -------------------------------------------------------------

ZipEntryReader::ZipEntryReader(Init&& init)
    : source_(init.source),
      data_pos_(init.data_pos),
      data_end_(init.data_pos + init.entry->compressed_size),
      size_(init.entry->uncompressed_size),
      expected_crc_(init.entry->crc32),
      deflated_(init.entry->method == zip_method_deflated) {
    const auto memory = source_->contiguous();
    std::uint64_t total = 0;
    if (!memory.empty()) {
        // If the size cannot be had, total stays 0, the comparison below fails and the reader
        // falls back to seeking and reading.
        auto s = source_->size();
        if (s) total = s.value();
    }
    if (!memory.empty() && memory.size() == total) memory_ = memory;
    if (deflated_) {
        inflater_ = std::make_unique<Inflater>(init.backend);
        // Only deflated data from a source without a full memory view needs this buffer; stored
        // data is read straight into the caller's.
        if (memory_.empty()) in_buf_.reset(new std::uint8_t[input_chunk]);
    }
}

ZipEntryReader::~ZipEntryReader() = default;

Result<std::size_t, IoError> ZipEntryReader::read(std::span<std::uint8_t> out) {
    // For a non-empty buffer a result of 0 means the end of the entry. An empty entry still passes
    // through one of the paths below on its first read, so its CRC is compared as well.
    if (done_ || out.empty()) return std::size_t{0};
    return deflated_ ? read_deflated(out) : read_stored(out);
}

Result<void, IoError> ZipEntryReader::check_crc(std::uint32_t crc) const {
    if (crc != expected_crc_) return fail(IoError::other("invalid checksum"));
    return ok;
}

Result<std::size_t, IoError> ZipEntryReader::read_stored(std::span<std::uint8_t> out) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - produced_));
    std::size_t got = 0;
    if (!memory_.empty()) {
        if (n > 0) std::memcpy(out.data(), memory_.data() + data_pos_, n);
        got = n;
    } else if (n > 0) {
        // Readers of one archive share its source, so the position is set before each read instead
        // of being assumed from the last one.
        LV_TRY_VOID(source_->seek(data_pos_));
        // The source may deliver fewer than n bytes; the short count is passed on to the caller,
        // and only zero bytes counts as a premature end.
        got = LV_TRY(source_->read(out.first(n)));
        if (got == 0) return fail(IoError::unexpected_eof());
    }
    stored_crc_ = crc32_update(stored_crc_, out.first(got));
    data_pos_ += got;
    produced_ += got;
    // The checksum can be judged only now, so bytes from earlier calls were handed out unverified.
    // On a mismatch this call returns the error instead of its count, although out has been
    // filled.
    if (produced_ == size_) {
        done_ = true;
        LV_TRY_VOID(check_crc(stored_crc_));
    }
    return got;
}

// The compressed bytes not yet given to the decoder: a view of an in-memory
// source, or the unused part of the input buffer, refilled from the file.
Result<std::span<const std::uint8_t>, IoError> ZipEntryReader::compressed_input() {
    // The two modes track progress differently. In memory, data_pos_ is the next unused byte and
    // the caller advances it by what the decoder consumed. From a file, data_pos_ is the next byte
    // to load and the caller advances in_used_ instead. An empty span means that no compressed
    // bytes are left.
    if (!memory_.empty()) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(data_end_ - data_pos_, memory_chunk));
        return memory_.subspan(static_cast<std::size_t>(data_pos_), n);
    }
    // Refills only when the buffer is used up, since loading overwrites it from the start. 100000
    // compressed bytes arrive as 65536 and then 34464.
    if (in_used_ == in_len_ && data_pos_ < data_end_) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(data_end_ - data_pos_, input_chunk));
        LV_TRY_VOID(source_->seek(data_pos_));
        const std::size_t got = LV_TRY(source_->read_full(std::span<std::uint8_t>(in_buf_.get(), n)));
        if (got < n) return fail(IoError::unexpected_eof());
        in_len_ = got;
        in_used_ = 0;
        data_pos_ += got;
    }
    return std::span<const std::uint8_t>(in_buf_.get() + in_used_, in_len_ - in_used_);
}

Result<std::size_t, IoError> ZipEntryReader::read_deflated(std::span<std::uint8_t> out) {
    // Clipping to the bytes still owed keeps the decoder from writing past the declared size; any
    // surplus is left for finish_deflate to detect. With a declared size of 0 the loop below never
    // runs.
    const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - produced_));
    out = out.first(room);
    std::size_t got = 0;
    // PERF NOTES: the decoder writes straight into the caller's buffer (the
    // XML parser's), and reads an in-memory source in place.
    while (got < out.size()) {
        const auto in = LV_TRY(compressed_input());
        auto step = inflater_->inflate(in, out.subspan(got));
        if (!step) return fail(IoError::other(format("invalid deflate data: {}", step.error().message)));
        if (memory_.empty())
            in_used_ += step->consumed;
        else
            data_pos_ += step->consumed;
        got += step->produced;
        if (step->finished) break;
        // A step that neither takes input nor gives output would repeat forever. Empty input means
        // the data ran out; otherwise the decoder is stuck.
        if (step->consumed == 0 && step->produced == 0) {
            if (in.empty()) return fail(IoError::other("deflate data ends before the declared size"));
            return fail(IoError::other("invalid deflate data: the decoder cannot go on"));
        }
    }
    produced_ += got;
    if (produced_ == size_) {
        LV_TRY_VOID(finish_deflate());
    } else if (got < out.size()) {
        return fail(IoError::other("decompressed data ends before the declared size"));
    }
    return got;
}

// All declared bytes are out: the stream must not hold more.  Its final
// block may end a few input bytes later; a stream that simply stops there
// is accepted, since the CRC-32 still vouches for the data.
Result<void, IoError> ZipEntryReader::finish_deflate() {
    done_ = true;
    // One byte of room is enough to tell: if the decoder can fill it, the stream is longer than
    // declared.
    std::uint8_t probe[1];
    for (;;) {
        const auto in = LV_TRY(compressed_input());
        auto step = inflater_->inflate(in, probe);
        if (!step) return fail(IoError::other(format("invalid deflate data: {}", step.error().message)));
        if (step->produced > 0)
            return fail(IoError::other("decompressed data exceeds the declared size"));
        if (memory_.empty())
            in_used_ += step->consumed;
        else
            data_pos_ += step->consumed;
        // Each further pass has consumed at least one byte, so the loop ends; exhausted input
        // shows up as nothing consumed.
        if (step->finished || step->consumed == 0) break;
    }
    // The checksum comes from the decoder here, whereas the stored path keeps its own in
    // stored_crc_.
    return check_crc(inflater_->crc32());
}

}  // namespace lorvane::platform
