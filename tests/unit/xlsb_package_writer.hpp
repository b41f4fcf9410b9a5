#pragma once
// Builds xlsb packages for tests: BIFF12 records written byte by byte, the
// usual records of the workbook, shared-strings, styles and sheet parts, and
// a minimal package to start from that a test changes part by part (the ZIP
// archive itself is the xlsx writer's).
//
//   auto parts = minimal_xlsb_parts();
//   set_part(parts, "xl/worksheets/sheet1.bin", sheet_bin({row(0), cell_rk(0, 0, 0x192)}));
//   auto bytes = zip_bytes(parts);

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx_package_writer.hpp"

namespace lorvane::testing::xlsb {

// --- fields ------------------------------------------------------------------

inline std::string u8(std::uint32_t v) { return std::string(1, static_cast<char>(v & 0xFF)); }
inline std::string u16(std::uint32_t v) { return u8(v) + u8(v >> 8); }
inline std::string u32(std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }
inline std::string i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
inline std::string f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return u32(static_cast<std::uint32_t>(bits)) + u32(static_cast<std::uint32_t>(bits >> 32));
}

// UTF-8 text as UTF-16LE code units.
inline std::string utf16le(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp;
        std::size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if (c < 0xE0) {
            cp = c & 0x1F;
            n = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += u16(0xD800 | cp >> 10) + u16(0xDC00 | (cp & 0x3FF));
        } else {
            out += u16(cp);
        }
    }
    return out;
}

// A wide string field: the character count, then the UTF-16LE text.
inline std::string wide(std::string_view text) {
    const std::string units = utf16le(text);
    return u32(static_cast<std::uint32_t>(units.size() / 2)) + units;
}

// --- records -----------------------------------------------------------------

// The type and length fields, in their shortest forms.
inline std::string record_header(std::uint32_t type, std::uint32_t length) {
    std::string out;
    if (type < 0x80) {
        out += u8(type);
    } else {
        out += u8((type & 0x7F) | 0x80);
        out += u8(type >> 7);
    }
    do {
        const std::uint32_t group = length & 0x7F;
        length >>= 7;
        out += u8(group | (length ? 0x80 : 0));
    } while (length);
    return out;
}

inline std::string record(std::uint32_t type, std::string_view body = {}) {
    return record_header(type, static_cast<std::uint32_t>(body.size())) + std::string(body);
}

inline std::string records(std::initializer_list<std::string> list) {
    std::string out;
    for (const auto& r : list) out += r;
    return out;
}

// --- workbook part -----------------------------------------------------------

inline std::string wb_prop(bool date1904) { return record(153, u32(date1904 ? 1 : 0) + u32(0) + u32(0)); }

// A sheet record: visibility state, tab id, relationship id, name.
inline std::string bundle_sheet(std::uint32_t state, std::string_view rel_id, std::string_view name) {
    return record(156, u32(state) + u32(1) + wide(rel_id) + wide(name));
}
// One without a relationship id (a count of 0xFFFFFFFF).
inline std::string bundle_sheet_without_id(std::string_view name) {
    return record(156, u32(0) + u32(1) + u32(0xFFFFFFFF) + wide(name));
}

struct ExternEntry {
    std::int32_t sup_book = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
};
inline std::string extern_sheet(std::initializer_list<ExternEntry> entries) {
    std::string body = u32(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) body += i32(e.sup_book) + i32(e.first) + i32(e.last);
    return record(362, body);
}

// A defined name with its formula token bytes.
inline std::string defined_name(std::string_view name, std::string_view tokens = {}) {
    return record(39, std::string(9, '\0') + wide(name) + u32(static_cast<std::uint32_t>(tokens.size())) +
                          std::string(tokens) + u32(0xFFFFFFFF));
}

// Begin book, the sheet records, end of the sheet list, then `after` and the
// end of the book.
inline std::string workbook_bin(std::string_view sheets, std::string_view after = {}) {
    return record(131) + std::string(sheets) + record(144) + std::string(after) + record(132);
}

// --- shared strings, styles --------------------------------------------------

inline std::string sst_item(std::string_view text) { return record(19, u8(0) + wide(text)); }

inline std::string shared_strings_bin(const std::vector<std::string>& texts) {
    std::string out = record(159, u32(static_cast<std::uint32_t>(texts.size())) +
                                      u32(static_cast<std::uint32_t>(texts.size())));
    for (const auto& t : texts) out += sst_item(t);
    return out + record(160);
}

inline std::string fmt(std::uint16_t id, std::string_view code) { return record(44, u16(id) + wide(code)); }
inline std::string xf(std::uint16_t format_id) { return record(47, u16(0xFFFF) + u16(format_id) + std::string(12, '\0')); }

// Number formats (BrtFmt records) and then cell formats by format id.
inline std::string styles_bin(const std::vector<std::pair<std::uint16_t, std::string>>& formats,
                              const std::vector<std::uint16_t>& xf_format_ids) {
    std::string out = record(278);
    if (!formats.empty()) {
        out += record(615, u32(static_cast<std::uint32_t>(formats.size())));
        for (const auto& [id, code] : formats) out += fmt(id, code);
        out += record(616);
    }
    out += record(617, u32(static_cast<std::uint32_t>(xf_format_ids.size())));
    for (const auto id : xf_format_ids) out += xf(id);
    return out + record(618) + record(279);
}

// --- sheet parts ---------------------------------------------------------------

inline std::string ws_dim(std::uint32_t first_row, std::uint32_t last_row, std::uint32_t first_col,
                          std::uint32_t last_col) {
    return record(148, u32(first_row) + u32(last_row) + u32(first_col) + u32(last_col));
}

inline std::string row_hdr(std::uint32_t row) { return record(0, u32(row) + std::string(13, '\0')); }

// The fields every cell record starts with: column, style index, flags.
inline std::string cell_head(std::uint32_t column, std::uint32_t style) {
    return u32(column) + u8(style) + u8(style >> 8) + u8(style >> 16) + u8(0);
}
// The short forms have no column.
inline std::string short_head(std::uint32_t style) { return u8(style) + u8(style >> 8) + u8(style >> 16) + u8(0); }

inline std::string cell_blank(std::uint32_t col, std::uint32_t style = 0) { return record(1, cell_head(col, style)); }
inline std::string cell_rk(std::uint32_t col, std::uint32_t rk, std::uint32_t style = 0) {
    return record(2, cell_head(col, style) + u32(rk));
}
inline std::string cell_error(std::uint32_t col, std::uint8_t code, std::uint32_t style = 0) {
    return record(3, cell_head(col, style) + u8(code));
}
inline std::string cell_bool(std::uint32_t col, bool v, std::uint32_t style = 0) {
    return record(4, cell_head(col, style) + u8(v ? 1 : 0));
}
inline std::string cell_real(std::uint32_t col, double v, std::uint32_t style = 0) {
    return record(5, cell_head(col, style) + f64(v));
}
inline std::string cell_st(std::uint32_t col, std::string_view text, std::uint32_t style = 0) {
    return record(6, cell_head(col, style) + wide(text));
}
inline std::string cell_isst(std::uint32_t col, std::uint32_t index, std::uint32_t style = 0) {
    return record(7, cell_head(col, style) + u32(index));
}
// Formula records: the cached value, flags and an empty formula.
inline std::string fmla_string(std::uint32_t col, std::string_view text) {
    return record(8, cell_head(col, 0) + wide(text) + u16(0) + u32(0));
}
inline std::string fmla_num(std::uint32_t col, double v, std::uint32_t style = 0) {
    return record(9, cell_head(col, style) + f64(v) + u16(0) + u32(0));
}
inline std::string fmla_bool(std::uint32_t col, bool v) {
    return record(10, cell_head(col, 0) + u8(v ? 1 : 0) + u16(0) + u32(0));
}
inline std::string fmla_error(std::uint32_t col, std::uint8_t code) {
    return record(11, cell_head(col, 0) + u8(code) + u16(0) + u32(0));
}
inline std::string rich_string(std::uint32_t col, std::string_view text) {
    return record(62, cell_head(col, 0) + u8(1) + wide(text) + u32(1) + u16(0) + u16(0));
}

// A sheet part: begin sheet, a view block, the dimension, the cell table
// around `cells`, end sheet.
inline std::string sheet_bin(std::string_view cells, std::string_view dim = {}) {
    const std::string dimension = dim.empty() ? ws_dim(0, 0, 0, 0) : std::string(dim);
    return record(129) + dimension + record(133) + record(137, std::string(30, '\0')) + record(138) + record(134) +
           record(145) + std::string(cells) + record(146) + record(130);
}

// --- packages --------------------------------------------------------------------

inline constexpr std::string_view xlsb_worksheet_type = worksheet_type;

// "_rels/.rels" naming the binary workbook part.
inline std::string xlsb_package_rels() { return package_rels("xl/workbook.bin"); }

// A package with one worksheet "Sheet1" (xl/worksheets/sheet1.bin, no
// cells), no shared strings and no styles.
inline ZipParts minimal_xlsb_parts() {
    return {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", xlsb_package_rels()},
        {"xl/workbook.bin", workbook_bin(bundle_sheet(0, "rId1", "Sheet1"))},
        {"xl/_rels/workbook.bin.rels",
         relationships_xml({{"rId1", std::string(worksheet_type), "worksheets/sheet1.bin"}})},
        {"xl/worksheets/sheet1.bin", sheet_bin("")},
    };
}

// The minimal package with another sheet part.
inline ZipParts with_sheet(const std::string& part) {
    ZipParts parts = minimal_xlsb_parts();
    set_part(parts, "xl/worksheets/sheet1.bin", part);
    return parts;
}

// A package whose one sheet holds `cells`, with these shared strings and
// cell formats (format ids; custom format codes by id).
inline ZipParts xlsb_with_cells(std::string_view cells, const std::vector<std::string>& strings = {},
                                const std::vector<std::uint16_t>& xfs = {},
                                const std::vector<std::pair<std::uint16_t, std::string>>& formats = {}) {
    ZipParts parts = minimal_xlsb_parts();
    set_part(parts, "xl/worksheets/sheet1.bin", sheet_bin(cells));
    if (!strings.empty()) set_part(parts, "xl/sharedStrings.bin", shared_strings_bin(strings));
    if (!xfs.empty()) set_part(parts, "xl/styles.bin", styles_bin(formats, xfs));
    return parts;
}

}  // namespace lorvane::testing::xlsb
