#pragma once
// The BIFF record stream: a workbook stream is a plain run of records, each
// a type (u16), a body length (u16) and the body.  A structure that does not
// fit one body goes on in the Continue records (type 0x003C) right after
// it; the reader hands them out with the record so that a parser can read
// the pieces as one run (the shared-string table above all).
//
// PERF NOTES: a large sheet is a million small records, so nothing here
// allocates or copies: a record borrows its body and its continuations from
// the stream bytes, and next_biff_record is inline for the sheet loop.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

#include "platform/little_endian.hpp"
#include "platform/result.hpp"
#include "xls/error.hpp"

namespace lorvane::xls {

inline constexpr std::uint16_t continue_record_type = 0x003C;

// The types of the records the reader acts on.
namespace record_type {
inline constexpr std::uint16_t formula = 0x0006;
inline constexpr std::uint16_t eof = 0x000A;
inline constexpr std::uint16_t externsheet = 0x0017;
inline constexpr std::uint16_t lbl = 0x0018;
inline constexpr std::uint16_t date1904 = 0x0022;
inline constexpr std::uint16_t filepass = 0x002F;
inline constexpr std::uint16_t codepage = 0x0042;
inline constexpr std::uint16_t boundsheet = 0x0085;
inline constexpr std::uint16_t mulrk = 0x00BD;
inline constexpr std::uint16_t rstring = 0x00D6;
inline constexpr std::uint16_t xf = 0x00E0;
inline constexpr std::uint16_t mergecells = 0x00E5;
inline constexpr std::uint16_t sst = 0x00FC;
inline constexpr std::uint16_t labelsst = 0x00FD;
inline constexpr std::uint16_t rrtabid = 0x013D;
inline constexpr std::uint16_t dimensions = 0x0200;
inline constexpr std::uint16_t number = 0x0203;
inline constexpr std::uint16_t label = 0x0204;
inline constexpr std::uint16_t boolerr = 0x0205;
inline constexpr std::uint16_t string = 0x0207;
inline constexpr std::uint16_t rk = 0x027E;
inline constexpr std::uint16_t format = 0x041E;
inline constexpr std::uint16_t bof = 0x0809;
}  // namespace record_type

// The bodies of the Continue records that follow a record, in order.  Holds
// the bytes of those records, headers included, which next_biff_record has
// already checked; walking them reads each header again.
class ContinueRuns {
public:
    ContinueRuns() = default;
    ContinueRuns(std::span<const std::uint8_t> records, std::size_t count) noexcept
        : records_(records), count_(count) {}

    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::span<const std::uint8_t>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;

        iterator() = default;
        explicit iterator(std::span<const std::uint8_t> rest) noexcept : rest_(rest) {}

        value_type operator*() const noexcept { return rest_.subspan(4, platform::le16(rest_.data() + 2)); }
        iterator& operator++() noexcept {
            rest_ = rest_.subspan(4 + std::size_t{platform::le16(rest_.data() + 2)});
            return *this;
        }
        iterator operator++(int) noexcept {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) noexcept {
            return a.rest_.data() == b.rest_.data() && a.rest_.size() == b.rest_.size();
        }

    private:
        std::span<const std::uint8_t> rest_;
    };

    iterator begin() const noexcept { return iterator(records_); }
    iterator end() const noexcept { return iterator(records_.subspan(records_.size())); }

private:
    std::span<const std::uint8_t> records_;
    std::size_t count_ = 0;
};

struct BiffRecord {
    std::uint16_t type = 0;
    std::uint16_t length = 0;  // of the body
    std::span<const std::uint8_t> body;
    ContinueRuns continuations;
};

// A body too short for the fields a record's parser reads.
[[gnu::cold]] inline XlsReadError too_short(std::size_t expected, std::size_t found, std::string_view typ) {
    return XlsReadError::Len{expected, found, typ};
}

// What read_biff_record found.
enum class RecordRead : std::uint8_t { Record, End, Cut };

// The core of next_biff_record, for the loops that read a million records:
// the record goes into `record` and `rest` moves past it and its Continue
// records; at a cut, `what` names what was being read and `rest` is left
// alone.
inline RecordRead read_biff_record(std::span<const std::uint8_t>& rest, BiffRecord& record,
                                   std::string_view& what) noexcept {
    if (rest.empty()) return RecordRead::End;
    if (rest.size() < 4) {
        what = "record type and length";
        return RecordRead::Cut;
    }
    const std::uint16_t length = platform::le16(rest.data() + 2);
    if (rest.size() - 4 < length) {
        what = "record length";
        return RecordRead::Cut;
    }
    record.type = platform::le16(rest.data());
    record.length = length;
    record.body = rest.subspan(4, length);
    record.continuations = ContinueRuns();
    std::span<const std::uint8_t> after = rest.subspan(4 + std::size_t{length});
    if (after.size() > 4 && platform::le16(after.data()) == continue_record_type) {
        const std::span<const std::uint8_t> first = after;
        std::size_t count = 0;
        while (after.size() > 4 && platform::le16(after.data()) == continue_record_type) {
            const std::size_t n = platform::le16(after.data() + 2);
            if (after.size() - 4 < n) {
                what = "continue record length";
                return RecordRead::Cut;
            }
            after = after.subspan(4 + n);
            ++count;
        }
        record.continuations = ContinueRuns(first.first(first.size() - after.size()), count);
    }
    rest = after;
    return RecordRead::Record;
}

// The record at the start of `rest`, with the Continue records that directly
// follow it; `rest` moves past them.  None at the end of the stream.  A
// Continue record that is the last four bytes of the run (an empty Continue
// at the very end) is not merged: it comes out as a record of its own.
inline Result<std::optional<BiffRecord>, XlsReadError> next_biff_record(std::span<const std::uint8_t>& rest) {
    BiffRecord record;
    std::string_view what;
    switch (read_biff_record(rest, record, what)) {
        case RecordRead::Record: return std::optional<BiffRecord>(record);
        case RecordRead::End: return std::optional<BiffRecord>();
        case RecordRead::Cut: break;
    }
    return fail(XlsReadError::EoStream{what});
}

}  // namespace lorvane::xls
