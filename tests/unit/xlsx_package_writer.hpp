#pragma once
// Builds xlsx packages for tests: a list of parts (name, bytes) written as a
// ZIP archive of stored entries, with a minimal workbook to start from that a
// test changes part by part.
//
//   auto parts = minimal_xlsx_parts();
//   set_part(parts, "xl/sharedStrings.xml", "<sst>...</sst>");
//   auto bytes = zip_bytes(parts);

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_support.hpp"

namespace lorvane::testing {

struct ZipPart {
    ZipPart(std::string n, std::string d, bool deflate = false, std::optional<std::uint32_t> declared = {})
        : name(std::move(n)), data(std::move(d)), deflated(deflate), declared_size(declared) {}

    std::string name;  // stored as written (raw bytes)
    std::string data;
    // Written with method 8 (deflate) as stored deflate blocks, so that a
    // test can declare a decompressed size other than the data's.
    bool deflated = false;
    std::optional<std::uint32_t> declared_size;  // the size the headers claim
    // A deflated part's deflate stream, when it is not to be stored blocks
    // (compressed data made elsewhere).
    std::optional<std::string> deflate_stream;
};
using ZipParts = std::vector<ZipPart>;

inline std::uint32_t zip_crc32(std::string_view data) {
    static const auto table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

namespace detail {
inline void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
}  // namespace detail

// A deflate stream of stored blocks holding the data.
inline std::string deflate_stored_blocks(std::string_view data) {
    std::string out;
    do {
        const std::size_t n = std::min<std::size_t>(data.size(), 65535);
        out.push_back(n == data.size() ? 1 : 0);  // BFINAL on the last block, BTYPE 00
        detail::put16(out, static_cast<std::uint32_t>(n));
        detail::put16(out, static_cast<std::uint32_t>(~n & 0xFFFF));
        out.append(data.substr(0, n));
        data.remove_prefix(n);
    } while (!data.empty());
    return out;
}

// A ZIP archive of the parts, in the order given: stored entries unless a
// part asks for deflate.  Names are marked UTF-8 (flag bit 11).
inline std::vector<std::uint8_t> zip_bytes(const ZipParts& parts) {
    using detail::put16;
    using detail::put32;
    std::string out, central;
    for (const auto& p : parts) {
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = zip_crc32(p.data);
        const std::string payload =
            p.deflated ? p.deflate_stream.value_or(deflate_stored_blocks(p.data)) : p.data;
        const std::uint16_t method = p.deflated ? 8 : 0;
        const auto csize = static_cast<std::uint32_t>(payload.size());
        const auto size = p.declared_size.value_or(static_cast<std::uint32_t>(p.data.size()));
        put32(out, 0x04034b50);
        put16(out, 20);      // version needed
        put16(out, 0x0800);  // UTF-8 names
        put16(out, method);
        put16(out, 0);       // time
        put16(out, 0x21);    // date
        put32(out, crc);
        put32(out, csize);
        put32(out, size);
        put16(out, static_cast<std::uint32_t>(p.name.size()));
        put16(out, 0);
        out += p.name;
        out += payload;

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, csize);
        put32(central, size);
        put16(central, static_cast<std::uint32_t>(p.name.size()));
        put16(central, 0);  // extra
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, 0);  // external attributes
        put32(central, offset);
        central += p.name;
    }
    const auto cd_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(parts.size()));
    put16(out, static_cast<std::uint32_t>(parts.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, cd_offset);
    put16(out, 0);
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

inline constexpr std::string_view office_document_type =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view worksheet_type =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr std::string_view chartsheet_type =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet";
inline constexpr std::string_view table_type =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";

// "_rels/.rels" naming the workbook part.
inline std::string package_rels(std::string_view workbook_target = "xl/workbook.xml") {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"") +
           std::string(office_document_type) + "\" Target=\"" + std::string(workbook_target) +
           "\"/></Relationships>";
}

struct TestRelationship {
    std::string id;
    std::string type;
    std::string target;
};

inline std::string relationships_xml(const std::vector<TestRelationship>& rels) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& r : rels)
        out += "<Relationship Id=\"" + r.id + "\" Type=\"" + r.type + "\" Target=\"" + r.target + "\"/>";
    out += "</Relationships>";
    return out;
}

// A workbook part around the given inner XML (sheets, workbookPr, ...).
inline std::string workbook_xml(std::string_view inner) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">") +
           std::string(inner) + "</workbook>";
}

// A worksheet part around the given sheetData content (rows).
inline std::string worksheet_xml(std::string_view rows) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
               "<sheetData>") +
           std::string(rows) + "</sheetData></worksheet>";
}

// A package with one worksheet "Sheet1" (xl/worksheets/sheet1.xml, no
// cells), no shared strings and no styles.
inline ZipParts minimal_xlsx_parts() {
    return {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", package_rels()},
        {"xl/workbook.xml",
         workbook_xml("<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>")},
        {"xl/_rels/workbook.xml.rels",
         relationships_xml({{"rId1", std::string(worksheet_type), "worksheets/sheet1.xml"}})},
        {"xl/worksheets/sheet1.xml", worksheet_xml("")},
    };
}

// Replaces the part of that exact name, or appends it.
inline void set_part(ZipParts& parts, std::string_view name, std::string data) {
    for (auto& p : parts) {
        if (p.name == name) {
            p.data = std::move(data);
            return;
        }
    }
    parts.emplace_back(std::string(name), std::move(data));
}

inline void remove_part(ZipParts& parts, std::string_view name) {
    std::erase_if(parts, [&](const ZipPart& p) { return p.name == name; });
}

inline void rename_part(ZipParts& parts, std::string_view from, std::string to) {
    for (auto& p : parts)
        if (p.name == from) p.name = std::move(to);
}

// A file holding the bytes, removed when the object dies.
using TempFile = lorvane::test::TempFile;

}  // namespace lorvane::testing
