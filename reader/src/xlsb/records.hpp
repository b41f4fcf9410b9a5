#pragma once
// BIFF12 records: every binary part of an xlsb package (workbook, shared
// strings, styles, sheets) is a stream of records, each a 1- or 2-byte type,
// a 1- to 4-byte length (7 bits a byte, least significant group first) and
// that many body bytes.  This file frames them; it interprets no record.
//
// A RecordReader streams one part's decompressed data through a buffer of
// 8192 bytes.  A record that lies whole in that buffer is handed out as a
// view of it; one that crosses the buffer's end is copied into the caller's
// record buffer, which grows only as the record's bytes actually arrive, so
// a forged length cannot make it allocate more than the part holds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/part_names.hpp"
#include "platform/result.hpp"
#include "platform/zip.hpp"
#include "xlsb/error.hpp"

namespace lorvane::xlsb {

// Each part is streamed through a buffer of this size.
inline constexpr std::size_t part_buffer_size = 8192;

// Receives record bodies; reused for every record of one pass over a part,
// grown to the longest record copied into it and never shrunk.  Bytes past
// the current body may be left over from earlier records.
using RecordBuffer = std::vector<std::uint8_t>;

// An empty record buffer with room for 1024 bytes.
RecordBuffer new_record_buffer();

// One record: its type and its body, valid until the next read from the
// reader (a view of its buffer, or of the record buffer it was given).
struct RecordView {
    std::uint16_t type = 0;
    std::span<const std::uint8_t> body;
};

class RecordReader {
public:
    explicit RecordReader(std::unique_ptr<platform::ZipEntryReader> entry);
    // Over any reader of a part of `size` bytes (as the archive declares it).
    RecordReader(std::unique_ptr<platform::ByteReader> input, std::uint64_t size);
    // Over bytes in memory that the caller keeps alive: a piece of a part,
    // read in place, whose end is the end of what this reader reads.
    explicit RecordReader(std::span<const std::uint8_t> bytes);
    RecordReader(RecordReader&&) noexcept = default;
    RecordReader& operator=(RecordReader&&) noexcept = default;

    // The type field.
    Result<std::uint16_t, XlsbReadError> read_type();
    // Right after the type: the length field and the body, a view of the
    // read buffer when it holds the whole body, else copied into `buffer`.
    // A body that does not lie whole in the read buffer is handed out only
    // as far as its first `keep` bytes: the rest is read and passed over
    // without being held, so a long record that the caller skips costs no
    // memory.  Callers read only the bytes they keep.
    Result<std::span<const std::uint8_t>, XlsbReadError> read_body(RecordBuffer& buffer,
                                                                   std::size_t keep = SIZE_MAX);

    // The next record when it lies whole in the read buffer; false (and
    // nothing consumed) otherwise, and read_next then reads it.
    // PERF: the usual record costs a few compares and no call.
    bool take_buffered(RecordView& record) noexcept {
        const std::uint8_t* p = data_ + pos_;
        // 2 type bytes and 4 length bytes at most.
        if (end_ - pos_ < 6) return false;
        std::uint16_t type = p[0] & 0x7F;
        std::size_t at = 1;
        if (p[0] & 0x80) {
            type = static_cast<std::uint16_t>(type | (p[1] & 0x7F) << 7);
            at = 2;
        }
        std::uint32_t length = 0;
        for (unsigned k = 0; k < 4; ++k) {
            const std::uint8_t b = p[at++];
            length |= static_cast<std::uint32_t>(b & 0x7F) << (7 * k);
            if (!(b & 0x80)) break;
        }
        if (length > end_ - pos_ - at) return false;
        record.type = type;
        record.body = {p + at, length};
        pos_ += at + length;
        return true;
    }
    // The next record, wherever it lies.
    Result<void, XlsbReadError> read_next(RecordView& record, RecordBuffer& buffer);
    // The same, keeping of a record that crosses the read buffer's end only
    // the first keep(type) bytes of its body (see read_body).
    template <class Keep>
    Result<void, XlsbReadError> read_next(RecordView& record, RecordBuffer& buffer, Keep&& keep) {
        if (take_buffered(record)) return platform::ok;
        record.type = LV_TRY(read_type());
        record.body = LV_TRY(read_body(buffer, keep(record.type)));
        return platform::ok;
    }

    // Bytes of the part handed out so far.
    std::uint64_t position() const noexcept { return read_ - (end_ - pos_); }
    // Whether the last failure was the end of the bytes met where a record
    // would begin: every record read before it was whole.
    bool ended_between_records() const noexcept { return ended_between_records_; }

private:
    Result<std::uint8_t, XlsbReadError> read_byte();
    Result<void, XlsbReadError> refill();
    // Bytes of the part not yet handed out (buffered and still to come).
    std::uint64_t remaining() const noexcept;

    std::unique_ptr<platform::ByteReader> input_;  // none: all the bytes are at data_
    std::unique_ptr<std::uint8_t[]> buffer_;
    const std::uint8_t* data_ = nullptr;  // buffer_, or the caller's bytes
    std::uint64_t size_ = 0;              // of the part, as declared
    std::uint64_t read_ = 0;              // bytes taken from input_
    std::size_t pos_ = 0;  // next unread byte of data_
    std::size_t end_ = 0;  // end of the bytes at data_
    bool ended_between_records_ = false;
};

// The part of that name, found whatever its letter case and separators.
// FileNotFound (with the name as asked) when the archive has no such entry;
// Zip for any other failure of the lookup.
Result<RecordReader, XlsbReadError> open_xlsb_part(platform::ZipArchive& zip, std::string_view name,
                                                   const PartNameMap& part_names);

// The 1- or 2-byte type field (bit 7 of a second byte ignored).
Result<std::uint16_t, XlsbReadError> read_record_type(RecordReader& reader);

// Right after the type: the length field, then exactly that many body bytes
// into the first bytes of `buffer`; returns the length.
Result<std::uint32_t, XlsbReadError> read_record(RecordReader& reader, RecordBuffer& buffer);

// One entry of a skip list: a record type, and for a record that opens a
// block the type that closes it.
struct SkipEntry {
    std::uint16_t type = 0;
    std::uint16_t has_end = 0;  // 1: the record opens a block
    std::uint16_t end = 0;      // the closing type, when has_end is 1
};

// Reads records until one of type `wanted`, passing over every other record
// and, for a type the skip list marks as opening a block, everything up to
// the first record of its closing type (no nesting count).  Returns the
// wanted record's length; its body is in `buffer`.
Result<std::uint32_t, XlsbReadError> next_record_skipping_blocks(RecordReader& reader, std::uint16_t wanted,
                                                                 std::span<const SkipEntry> skip_list,
                                                                 RecordBuffer& buffer);

// The same, handing out the wanted record as a view.
Result<std::span<const std::uint8_t>, XlsbReadError> next_record_view_skipping_blocks(
    RecordReader& reader, std::uint16_t wanted, std::span<const SkipEntry> skip_list, RecordBuffer& buffer);

// The record types the reader knows by name.
namespace record {
inline constexpr std::uint16_t RowHdr = 0;
inline constexpr std::uint16_t CellBlank = 1;
inline constexpr std::uint16_t CellRk = 2;
inline constexpr std::uint16_t CellError = 3;
inline constexpr std::uint16_t CellBool = 4;
inline constexpr std::uint16_t CellReal = 5;
inline constexpr std::uint16_t CellSt = 6;
inline constexpr std::uint16_t CellIsst = 7;
inline constexpr std::uint16_t FmlaString = 8;
inline constexpr std::uint16_t FmlaNum = 9;
inline constexpr std::uint16_t FmlaBool = 10;
inline constexpr std::uint16_t FmlaError = 11;
inline constexpr std::uint16_t ShortBlank = 12;
inline constexpr std::uint16_t ShortRk = 13;
inline constexpr std::uint16_t ShortError = 14;
inline constexpr std::uint16_t ShortBool = 15;
inline constexpr std::uint16_t ShortReal = 16;
inline constexpr std::uint16_t ShortSt = 17;
inline constexpr std::uint16_t ShortIsst = 18;
inline constexpr std::uint16_t SSTItem = 19;
inline constexpr std::uint16_t FRTBegin = 35;
inline constexpr std::uint16_t FRTEnd = 36;
inline constexpr std::uint16_t ACBegin = 37;
inline constexpr std::uint16_t ACEnd = 38;
inline constexpr std::uint16_t Name = 39;
inline constexpr std::uint16_t Fmt = 44;
inline constexpr std::uint16_t CellRString = 62;
inline constexpr std::uint16_t XF = 47;
inline constexpr std::uint16_t BeginSheet = 129;
inline constexpr std::uint16_t EndBook = 132;
inline constexpr std::uint16_t BeginWsViews = 133;
inline constexpr std::uint16_t EndWsViews = 134;
inline constexpr std::uint16_t EndBundleShs = 144;
inline constexpr std::uint16_t BeginSheetData = 145;
inline constexpr std::uint16_t EndSheetData = 146;
inline constexpr std::uint16_t WsProp = 147;
inline constexpr std::uint16_t WsDim = 148;
inline constexpr std::uint16_t WbProp = 153;
inline constexpr std::uint16_t WbFactoid = 154;
inline constexpr std::uint16_t FileRecover = 155;
inline constexpr std::uint16_t BundleSh = 156;
inline constexpr std::uint16_t CalcProp = 157;
inline constexpr std::uint16_t BeginSst = 159;
inline constexpr std::uint16_t ExternSheet = 362;
inline constexpr std::uint16_t BeginPivotCacheIDs = 384;
inline constexpr std::uint16_t BeginColInfos = 390;
inline constexpr std::uint16_t EndColInfos = 391;
inline constexpr std::uint16_t WsFmtInfo = 485;
inline constexpr std::uint16_t BeginFmts = 615;
inline constexpr std::uint16_t BeginCellXFs = 617;
}  // namespace record

// The skip lists of the searches that step over blocks.
inline constexpr std::array<SkipEntry, 1> sst_item_skips = {{{record::FRTBegin, 1, record::FRTEnd}}};
inline constexpr std::array<SkipEntry, 2> ws_dim_skips = {{{record::BeginSheet, 0, 0}, {record::WsProp, 0, 0}}};
inline constexpr std::array<SkipEntry, 4> sheet_data_skips = {{
    {record::BeginWsViews, 1, record::EndWsViews},
    {record::ACBegin, 1, record::ACEnd},
    {record::WsFmtInfo, 0, 0},
    {record::BeginColInfos, 1, record::EndColInfos},
}};

// A wide string field: a 32-bit character count n, then 2n bytes of text.
struct WideString {
    std::string text;
    std::size_t size = 0;  // bytes the field takes: 4 + 2n
};

// The wide string at the start of `bytes` (the rest of a body from the
// field's offset), decoded as UTF-16LE unless a byte-order mark says
// otherwise; WideStrTooLong when it does not fit.
Result<WideString, XlsbReadError> read_wide_string(std::span<const std::uint8_t> bytes);

// The same, appending the text to `out`; returns the field's size.
Result<std::size_t, XlsbReadError> append_wide_string(std::span<const std::uint8_t> bytes, std::string& out);

// The text of 2n bytes of a wide string (without its count), as
// read_wide_string decodes it.
void append_wide_text(std::span<const std::uint8_t> bytes, std::string& out);

}  // namespace lorvane::xlsb
