/*
 * Frames a part's bytes into records and decodes the length-prefixed strings inside them. All
 * reads go through one window, data_ from pos_ to end_, which refill() replaces when it is used
 * up; a body that fits in the window is handed out in place, and a longer one is gathered in the
 * caller's buffer. The searching functions build on this and keep only the body they were asked
 * for. Either way a body must be used before the next read.
 */
#include "xlsb/records.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/little_endian.hpp"
#include "platform/text_encoding.hpp"

namespace lorvane::xlsb {

namespace {

XlsbReadError unexpected_end() { return XlsbReadError(platform::IoError::unexpected_eof()); }

// A body handed out as a view of the read buffer, copied to the start of the
// record buffer; returns its length.
std::uint32_t keep_in_buffer(std::span<const std::uint8_t> body, RecordBuffer& buffer) {
    // A body that crossed the window is already at the start of the buffer, so it is not copied
    // onto itself. The empty test avoids a memcpy from a possibly null pointer.
    if (!body.empty() && body.data() != buffer.data()) {
        if (buffer.size() < body.size()) buffer.resize(body.size());
        std::memcpy(buffer.data(), body.data(), body.size());
    }
    // The buffer may be longer than this body, so callers must go by the returned length.
    return static_cast<std::uint32_t>(body.size());
}

}  // namespace

RecordBuffer new_record_buffer() {
    RecordBuffer buffer;
    buffer.reserve(1024);
    return buffer;
}

RecordReader::RecordReader(std::unique_ptr<platform::ZipEntryReader> entry) : size_(entry ? entry->size() : 0) {
    // Moved here and not in the initialiser list: input_ is declared before size_, so it would be
    // initialised first and leave entry null when its size is asked for.
    input_ = std::move(entry);
    buffer_.reset(new std::uint8_t[part_buffer_size]);
    data_ = buffer_.get();
}

RecordReader::RecordReader(std::unique_ptr<platform::ByteReader> input, std::uint64_t size)
    : input_(std::move(input)), buffer_(new std::uint8_t[part_buffer_size]), size_(size) {
    // Moving the reader keeps this pointer valid, because the heap array changes owner but not
    // address.
    data_ = buffer_.get();
}

// The whole span is the first and only window, counted as read already, so remaining() is just
// what is left in it.
RecordReader::RecordReader(std::span<const std::uint8_t> bytes)
    : data_(bytes.data()), size_(bytes.size()), read_(bytes.size()), end_(bytes.size()) {}

Result<void, XlsbReadError> RecordReader::refill() {
    if (!input_) {
        // Bytes in memory: nothing follows them (all of them are read).
        pos_ = end_ = 0;
        return platform::ok;
    }
    pos_ = 0;
    end_ = LV_TRY(input_->read(std::span<std::uint8_t>(buffer_.get(), part_buffer_size)));
    read_ += end_;
    return platform::ok;
}

std::uint64_t RecordReader::remaining() const noexcept {
    // The minimum keeps the subtraction from wrapping when the part yields more bytes than it
    // declared.
    return size_ - std::min(size_, read_) + (end_ - pos_);
}

Result<std::uint8_t, XlsbReadError> RecordReader::read_byte() {
    if (pos_ == end_) {
        LV_TRY_VOID(refill());
        if (end_ == 0) return fail(unexpected_end());
    }
    return data_[pos_++];
}

Result<std::uint16_t, XlsbReadError> RecordReader::read_type() {
    auto byte = read_byte();
    if (!byte) {
        // Set for the first byte alone: a type cut after it is a record already begun.
        ended_between_records_ = true;
        return fail(std::move(byte).error());
    }
    const std::uint8_t first = byte.value();
    std::uint16_t type = first & 0x7F;
    if (first & 0x80) {
        const std::uint8_t second = LV_TRY(read_byte());
        // The second byte gives the upper seven bits: 0x9F 0x01 is 31 + 128 = 159.
        type = static_cast<std::uint16_t>(type | (second & 0x7F) << 7);
    }
    return type;
}

Result<std::span<const std::uint8_t>, XlsbReadError> RecordReader::read_body(RecordBuffer& buffer,
                                                                           std::size_t keep) {
    std::uint32_t length = 0;
    // Four groups of seven bits stay below 2^28, so the shifts cannot overflow. 0x90 0x01 gives 16
    // + 128 = 144. The loop stops after a fourth byte even if its top bit is set.
    for (unsigned k = 0; k < 4; ++k) {
        const std::uint8_t b = LV_TRY(read_byte());
        length |= static_cast<std::uint32_t>(b & 0x7F) << (7 * k);
        if (!(b & 0x80)) break;
    }
    // The usual case: nothing is copied, and keep does not apply because holding the bytes costs
    // nothing.
    if (length <= end_ - pos_) {
        const std::span<const std::uint8_t> body(data_ + pos_, length);
        pos_ += length;
        return body;
    }
    // The declared size of the part bounds what can still come; past it the
    // body cannot be complete, and nothing is allocated for it.
    if (length > remaining()) return fail(unexpected_end());
    const std::size_t kept = std::min<std::size_t>(length, keep);
    // Room for the kept bytes at once (touched only as they arrive): a long
    // body is then never copied over while it grows.
    if (buffer.capacity() < kept) buffer.reserve(kept);
    std::size_t filled = 0;
    // With a length of 10000, 3000 bytes in the window and keep 0, the first round passes over
    // 3000 and later rounds the other 7000, and the record buffer is never touched.
    while (filled < length) {
        if (pos_ == end_) {
            LV_TRY_VOID(refill());
            if (end_ == 0) return fail(unexpected_end());
        }
        const std::size_t n = std::min<std::size_t>(end_ - pos_, length - filled);
        if (filled < kept) {
            const std::size_t copied = std::min(n, kept - filled);
            if (buffer.size() < filled + copied) buffer.resize(filled + copied);
            std::memcpy(buffer.data() + filled, data_ + pos_, copied);
        }
        pos_ += n;
        filled += n;
    }
    // Shorter than the record when keep was smaller, so the size of this view is not always the
    // record's length.
    return std::span<const std::uint8_t>(buffer.data(), kept);
}

Result<void, XlsbReadError> RecordReader::read_next(RecordView& record, RecordBuffer& buffer) {
    // A refusal consumes nothing, so the slower path starts again at the same type byte.
    if (take_buffered(record)) return platform::ok;
    record.type = LV_TRY(read_type());
    record.body = LV_TRY(read_body(buffer));
    return platform::ok;
}

Result<RecordReader, XlsbReadError> open_xlsb_part(platform::ZipArchive& zip, std::string_view name,
                                                   const PartNameMap& part_names) {
    auto entry = zip.open_entry(resolve_part_name(part_names, name));
    if (!entry) {
        // Names the part as the caller asked for it, not as the map resolved it.
        if (entry.error().is_not_found()) return fail(XlsbReadError::FileNotFound{std::string(name)});
        return fail(std::move(entry).error());
    }
    return RecordReader(std::move(entry).value());
}

Result<std::uint16_t, XlsbReadError> read_record_type(RecordReader& reader) { return reader.read_type(); }

Result<std::uint32_t, XlsbReadError> read_record(RecordReader& reader, RecordBuffer& buffer) {
    return keep_in_buffer(LV_TRY(reader.read_body(buffer)), buffer);
}

Result<std::span<const std::uint8_t>, XlsbReadError> next_record_view_skipping_blocks(
    RecordReader& reader, std::uint16_t wanted, std::span<const SkipEntry> skip_list, RecordBuffer& buffer) {
    RecordView record;
    // Only the wanted record's body is kept.
    const auto keep = [wanted](std::uint16_t type) { return type == wanted ? SIZE_MAX : 0; };
    const auto keep_none = [](std::uint16_t) { return std::size_t{0}; };
    for (;;) {
        LV_TRY_VOID(reader.read_next(record, buffer, keep));
        // Tested before the skip list, so a wanted type is returned even if the list also names
        // it.
        if (record.type == wanted) return record.body;
        const auto skip = std::find_if(skip_list.begin(), skip_list.end(),
                                       [&](const SkipEntry& e) { return e.type == record.type; });
        // An entry that opens no block behaves like an unlisted type: its one record is dropped.
        if (skip == skip_list.end() || skip->has_end != 1) continue;
        // Everything up to the closing record is dropped, even records of the wanted type. If the
        // closing type never comes, the end of the part is the error.
        do {
            LV_TRY_VOID(reader.read_next(record, buffer, keep_none));
        } while (record.type != skip->end);
    }
}

Result<std::uint32_t, XlsbReadError> next_record_skipping_blocks(RecordReader& reader, std::uint16_t wanted,
                                                                 std::span<const SkipEntry> skip_list,
                                                                 RecordBuffer& buffer) {
    return keep_in_buffer(LV_TRY(next_record_view_skipping_blocks(reader, wanted, skip_list, buffer)), buffer);
}

void append_wide_text(std::span<const std::uint8_t> bytes, std::string& out) {
    platform::decode_with_bom_sniffing_append(platform::UTF_16LE, bytes, out);
}

Result<std::size_t, XlsbReadError> append_wide_string(std::span<const std::uint8_t> bytes, std::string& out) {
    if (bytes.size() < 4) return fail(XlsbReadError::WideStrTooLong{4, bytes.size()});
    // Computed in 64 bits: a count of 0xFFFFFFFF needs 8589934594 bytes, which 32 bits would wrap
    // to a small number that passes the test below. A count of 5 needs 14.
    const std::uint64_t needed = 4 + 2 * std::uint64_t{platform::le32(bytes.data())};
    if (needed > bytes.size())
        return fail(XlsbReadError::WideStrTooLong{static_cast<std::size_t>(needed), bytes.size()});
    // Adds to what out already holds; a caller that reuses the string clears it first.
    append_wide_text(bytes.subspan(4, static_cast<std::size_t>(needed) - 4), out);
    return static_cast<std::size_t>(needed);
}

Result<WideString, XlsbReadError> read_wide_string(std::span<const std::uint8_t> bytes) {
    WideString s;
    s.size = LV_TRY(append_wide_string(bytes, s.text));
    return s;
}

}  // namespace lorvane::xlsb
