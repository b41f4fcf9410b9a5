#pragma once
// A small BIFF writer for the xls tests: record bodies built field by field,
// workbook streams of globals and sheets (the BoundSheet8 offsets filled in),
// and whole .xls files through the compound-file writer; plus opening them
// through a memory source and a file source, which must agree.
//
//   XlsBook book;
//   book.global(sst({"a", "b"}));
//   book.sheet("Data", {number(0, 0, 15, 1.5), labelsst(1, 0, 15, 1)});
//   auto reader = open_xls_ok(book.file());

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cfb_writer.hpp"
#include "platform/byte_source.hpp"
#include "test_support.hpp"
#include "xls/globals.hpp"
#include "xls/reader.hpp"

namespace lorvane::testing {

using Bytes = std::vector<std::uint8_t>;

// A record body, field by field, little-endian.
class Body {
public:
    Body() = default;
    Body& u8(std::uint32_t v) {
        b_.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Body& u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    Body& u32(std::uint32_t v) { return u16(v).u16(v >> 16); }
    Body& f64(double v) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        return u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
    }
    Body& bytes(const Bytes& v) {
        b_.insert(b_.end(), v.begin(), v.end());
        return *this;
    }
    Body& bytes(std::string_view v) {
        b_.insert(b_.end(), v.begin(), v.end());
        return *this;
    }
    Body& utf16(std::u16string_view v) {
        for (const char16_t c : v) u16(c);
        return *this;
    }
    Body& zeros(std::size_t n) {
        b_.resize(b_.size() + n, 0);
        return *this;
    }
    const Bytes& data() const { return b_; }
    operator Bytes() const { return b_; }

private:
    Bytes b_;
};

struct Record {
    std::uint16_t type;
    Bytes body;
};

inline void append_record(Bytes& out, std::uint16_t type, const Bytes& body) {
    Body head;
    head.u16(type).u16(static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), head.data().begin(), head.data().end());
    out.insert(out.end(), body.begin(), body.end());
}

inline Bytes records_bytes(const std::vector<Record>& records) {
    Bytes out;
    for (const Record& r : records) append_record(out, r.type, r.body);
    return out;
}

// ---- strings ----------------------------------------------------------------------

// XLUnicodeString: a 16-bit count, the flags byte and the characters (8-bit
// when every character fits a byte, else UTF-16).
inline Bytes xl_string(std::u16string_view text) {
    bool wide = false;
    for (const char16_t c : text) wide = wide || c > 0xFF;
    Body b;
    b.u16(static_cast<std::uint32_t>(text.size())).u8(wide ? 1 : 0);
    for (const char16_t c : text) wide ? b.u16(c) : b.u8(c);
    return b;
}
// A BIFF5 string: a 16-bit count and the bytes in the workbook's code page.
inline Bytes byte_string(std::string_view bytes) {
    return Body().u16(static_cast<std::uint32_t>(bytes.size())).bytes(bytes);
}

// ---- records ----------------------------------------------------------------------

namespace rt {
constexpr std::uint16_t bof = 0x0809, eof = 0x000A, continue_ = 0x003C, externsheet = 0x0017, lbl = 0x0018,
                        date1904 = 0x0022, filepass = 0x002F, codepage = 0x0042, boundsheet = 0x0085,
                        xf = 0x00E0, sst = 0x00FC, rrtabid = 0x013D, format = 0x041E, formula = 0x0006,
                        string = 0x0207, label = 0x0204, rstring = 0x00D6, labelsst = 0x00FD, number = 0x0203,
                        rk = 0x027E, mulrk = 0x00BD, boolerr = 0x0205, mergecells = 0x00E5, dimensions = 0x0200,
                        blank = 0x0201;
}  // namespace rt

inline Record bof(std::uint16_t vers = 0x0600, std::uint16_t dt = 0x0005) {
    return {rt::bof, Body().u16(vers).u16(dt).zeros(12)};
}
inline Record eof() { return {rt::eof, {}}; }
inline Record codepage(std::uint16_t cp) { return {rt::codepage, Body().u16(cp)}; }
inline Record date1904(std::uint16_t v) { return {rt::date1904, Body().u16(v)}; }
inline Record xf(std::uint16_t ifmt) { return {rt::xf, Body().u16(0).u16(ifmt).zeros(16)}; }
inline Record format8(std::uint16_t ifmt, std::u16string_view code) {
    return {rt::format, Body().u16(ifmt).bytes(xl_string(code))};
}
inline Record format5(std::uint16_t ifmt, std::string_view code) {
    return {rt::format, Body().u16(ifmt).u8(static_cast<std::uint32_t>(code.size())).bytes(code)};
}
inline Record sst(std::initializer_list<std::u16string_view> strings) {
    Body b;
    b.u32(static_cast<std::uint32_t>(strings.size())).u32(static_cast<std::uint32_t>(strings.size()));
    for (const auto s : strings) b.bytes(xl_string(s));
    return {rt::sst, b};
}
inline Record externsheet(std::initializer_list<xls::Xti> entries) {
    Body b;
    b.u16(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) b.u16(e.iSupBook).u16(e.itabFirst).u16(e.itabLast);
    return {rt::externsheet, b};
}
// A BIFF8 Lbl record: the name (8-bit characters) and its formula tokens.
inline Record lbl8(std::string_view name, const Bytes& tokens) {
    Body b;
    b.u16(0).u8(0).u8(static_cast<std::uint32_t>(name.size())).u16(static_cast<std::uint32_t>(tokens.size()));
    b.u16(0).u16(0).zeros(4).u8(0).bytes(name).bytes(tokens);
    return {rt::lbl, b};
}
// A BIFF8 PtgRef3d token.
inline Bytes ref3d(std::uint16_t ixti, std::uint16_t row, std::uint16_t column) {
    return Body().u8(0x3A).u16(ixti).u16(row).u16(column | 0xC000);
}

inline Record number(std::uint16_t row, std::uint16_t col, std::uint16_t xf_index, double v) {
    return {rt::number, Body().u16(row).u16(col).u16(xf_index).f64(v)};
}
inline Record rk(std::uint16_t row, std::uint16_t col, std::uint16_t xf_index, std::uint32_t value) {
    return {rt::rk, Body().u16(row).u16(col).u16(xf_index).u32(value)};
}
inline Record labelsst(std::uint16_t row, std::uint16_t col, std::uint16_t xf_index, std::uint32_t isst) {
    return {rt::labelsst, Body().u16(row).u16(col).u16(xf_index).u32(isst)};
}
inline Record label8(std::uint16_t row, std::uint16_t col, std::u16string_view text) {
    return {rt::label, Body().u16(row).u16(col).u16(15).bytes(xl_string(text))};
}
inline Record boolerr(std::uint16_t row, std::uint16_t col, std::uint8_t value, std::uint8_t is_error) {
    return {rt::boolerr, Body().u16(row).u16(col).u16(15).u8(value).u8(is_error)};
}
// A Formula record: its 8 bytes of cached result, then the token data
// (u16 length and tokens).
inline Record formula(std::uint16_t row, std::uint16_t col, std::uint16_t xf_index, const Bytes& result,
                      const Bytes& tokens = Body().u8(0x1E).u16(1)) {
    Body b;
    b.u16(row).u16(col).u16(xf_index).bytes(result).u16(0).u32(0).u16(static_cast<std::uint32_t>(tokens.size()));
    return {rt::formula, b.bytes(tokens)};
}
inline Bytes number_result(double v) { return Body().f64(v); }
// A non-number result: kind 0 string, 1 bool, 2 error, 3 empty.
inline Bytes special_result(std::uint8_t kind, std::uint8_t value = 0) {
    return Body().u8(kind).u8(0).u8(value).u8(0).u16(0).u16(0xFFFF);
}
inline Record string8(std::u16string_view text) { return {rt::string, xl_string(text)}; }
inline Record mergecells(std::initializer_list<CellArea> areas) {
    Body b;
    b.u16(static_cast<std::uint32_t>(areas.size()));
    for (const CellArea& a : areas) b.u16(a.start.row).u16(a.end.row).u16(a.start.column).u16(a.end.column);
    return {rt::mergecells, b};
}
inline Record dimensions8(std::uint32_t first_row, std::uint32_t row_after, std::uint16_t first_col,
                          std::uint16_t col_after) {
    return {rt::dimensions, Body().u32(first_row).u32(row_after).u16(first_col).u16(col_after).u16(0)};
}

// ---- workbooks ----------------------------------------------------------------------

// A workbook stream: a BOF, the global records, one BoundSheet8 per sheet
// and an EOF, then each sheet's substream (its BOF, its records, an EOF).
class XlsBook {
public:
    explicit XlsBook(xls::BiffVersion version = xls::BiffVersion::Biff8) : version_(version) {}

    XlsBook& global(Record r) {
        globals_.push_back(std::move(r));
        return *this;
    }
    // hs_state: 0 visible, 1 hidden, 2 very hidden; dt: 0 worksheet, 1 macro
    // sheet, 2 chart, 6 VBA module.  Names are 8-bit characters (Latin-1).
    XlsBook& sheet(std::string name, std::vector<Record> records, std::uint8_t hs_state = 0, std::uint8_t dt = 0) {
        sheets_.push_back({std::move(name), std::move(records), hs_state, dt});
        return *this;
    }
    // The version field the BOF records carry.
    std::uint16_t bof_version() const { return version_ == xls::BiffVersion::Biff8 ? 0x0600 : 0x0500; }

    Bytes stream() const {
        const bool biff8 = version_ == xls::BiffVersion::Biff8;
        Bytes out;
        const Record b = bof(bof_version());
        append_record(out, b.type, b.body);
        for (const Record& r : globals_) append_record(out, r.type, r.body);
        std::vector<std::size_t> patches;
        for (const SheetSpec& s : sheets_) {
            Body body;
            body.u32(0).u8(s.hs_state).u8(s.dt).u8(static_cast<std::uint32_t>(s.name.size()));
            if (biff8) body.u8(0);
            body.bytes(s.name);
            patches.push_back(out.size() + 4);
            append_record(out, rt::boundsheet, body);
        }
        append_record(out, rt::eof, {});
        for (std::size_t i = 0; i < sheets_.size(); ++i) {
            put_u32(out, patches[i], static_cast<std::uint32_t>(out.size()));
            const Record sb = bof(bof_version(), 0x0010);
            append_record(out, sb.type, sb.body);
            for (const Record& r : sheets_[i].records) append_record(out, r.type, r.body);
            append_record(out, rt::eof, {});
        }
        return out;
    }

    Bytes file(const std::string& stream_name = "Workbook") const {
        return CfbWriter().add_stream(stream_name, stream()).build();
    }

private:
    struct SheetSpec {
        std::string name;
        std::vector<Record> records;
        std::uint8_t hs_state, dt;
    };
    xls::BiffVersion version_;
    std::vector<Record> globals_;
    std::vector<SheetSpec> sheets_;
};

// A compound file holding one workbook stream.
inline Bytes xls_file(const Bytes& stream, const std::string& stream_name = "Workbook") {
    return CfbWriter().add_stream(stream_name, stream).build();
}

// ---- opening --------------------------------------------------------------------------

enum class XlsSource { Memory, File };
inline constexpr XlsSource xls_sources[] = {XlsSource::Memory, XlsSource::File};
inline const char* xls_source_name(XlsSource s) { return s == XlsSource::Memory ? "memory" : "file"; }

inline Result<xls::XlsReader, xls::XlsReadError> open_xls_via(XlsSource kind, const Bytes& bytes) {
    if (kind == XlsSource::Memory) return xls::open_xls(std::make_unique<platform::MemorySource>(bytes));
    lorvane::test::TempFile file(bytes);
    auto source = platform::FileSource::open(file.path());
    if (!source) throw std::runtime_error("cannot open " + file.path());
    return xls::open_xls(std::move(source).value());
}

// Opens through both sources, each of which must succeed; the memory one is
// returned.
inline xls::XlsReader open_xls_ok(const Bytes& bytes) {
    std::optional<xls::XlsReader> first;
    for (const XlsSource kind : xls_sources) {
        auto r = open_xls_via(kind, bytes);
        if (!r) {
            ADD_FAILURE() << xls_source_name(kind) << ": " << r.error().message();
            continue;
        }
        if (!first) first.emplace(std::move(r).value());
    }
    if (!first) throw std::runtime_error("the workbook did not open");
    return std::move(*first);
}

// The open's error message, which both sources must give alike.
inline std::string open_xls_error(const Bytes& bytes) {
    std::string messages[2];
    for (const XlsSource kind : xls_sources) {
        auto r = open_xls_via(kind, bytes);
        messages[kind == XlsSource::File] = r ? std::string("opened") : r.error().message();
    }
    EXPECT_EQ(messages[0], messages[1]);
    return messages[0];
}

}  // namespace lorvane::testing
