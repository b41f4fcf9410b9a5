// Opens the input as an OpenDocument spreadsheet, from memory and through a
// source that hands out a few bytes at a time and is not contiguous, like a
// file; reads every sheet and the document properties.  Both sources must
// agree on everything.
//
// An input that is no ZIP archive is taken as the package's XML instead, so
// that mutations reach the content reader rather than break a checksum: the
// bytes up to the first NUL are "content.xml", the rest "meta.xml".

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "ods/format.hpp"
#include "ods/reader.hpp"
#include "test_support.hpp"
#include "xlsx_package_writer.hpp"

namespace {

using namespace lorvane;

void add_cell(std::string& out, const CellData& c) {
    out.push_back(static_cast<char>('A' + static_cast<int>(c.tag())));
    switch (c.tag()) {
        case CellDataTag::Float: out += platform::shortest_decimal(c.as_float()); break;
        case CellDataTag::Bool: out.push_back(c.as_bool() ? '1' : '0'); break;
        case CellDataTag::Text:
        case CellDataTag::DateTimeText:
        case CellDataTag::DurationText: out.append(c.as_text().view()); break;
        case CellDataTag::Empty: break;
        default: std::abort();  // no ODS cell is anything else
    }
    out.push_back('|');
}

template <class T>
void add_corners(std::string& out, const CellRange<T>& range) {
    out += std::to_string(range.start().row) + "," + std::to_string(range.start().column) + "-" +
           std::to_string(range.end().row) + "," + std::to_string(range.end().column) + "\n";
}

std::string summary_of(std::unique_ptr<platform::ByteSource> source) {
    auto opened = ods::open_ods(std::move(source));
    if (!opened) return "error: " + opened.error().message();
    const ods::OdsReader& r = opened.value();
    std::string out;
    for (const auto& s : r.metadata.sheets) {
        out += s.name + "|" + std::to_string(static_cast<int>(s.visible)) + "\n";
        if (!r.sheets.contains(s.name)) std::abort();
    }
    for (const auto& n : r.metadata.names) out += n.name + "=" + n.formula + "\n";
    for (const auto& [name, sheet] : r.sheets) {
        const CellRange<CellData> values = sheet.values_range();
        const auto cells = values.cells();
        if (cells.size() != std::uint64_t{values.width()} * values.height()) std::abort();
        add_corners(out, values);
        for (std::size_t i = 0; i < cells.size() && i < 4096; ++i) add_cell(out, cells[i]);
        const CellRange<SharedString> formulas = sheet.formula_range();
        add_corners(out, formulas);
        for (std::size_t i = 0; i < formulas.cells().size() && i < 256; ++i)
            out.append(formulas.cells()[i].view()).push_back('|');
    }
    if (!r.sheets.empty()) {
        auto range = ods::sheet_range_by_name(r, r.sheets.begin()->first);
        if (!range) std::abort();
    }
    auto properties = ods::read_document_properties(r);
    if (!properties) {
        out += "properties: " + properties.error().message();
    } else {
        const DocumentProperties& p = properties.value();
        for (const auto* f : {&p.creator, &p.last_modified_by, &p.created, &p.modified, &p.title, &p.subject,
                              &p.description, &p.keywords, &p.revision, &p.application})
            out += f->value_or("-") + "\n";
        out += std::to_string(p.custom_properties.size());
    }
    return out;
}

// A range may take up to the cell limit (1.6 GB): one the allocator refuses
// is the product's MemoryError, not a finding.
std::string summary(std::unique_ptr<platform::ByteSource> source) {
    try {
        return summary_of(std::move(source));
    } catch (const std::bad_alloc&) {
        return "out of memory";
    }
}

std::vector<std::uint8_t> package_of(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    lorvane::testing::ZipParts parts = {
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
        {"META-INF/manifest.xml", "<manifest:manifest><manifest:file-entry/></manifest:manifest>"},
        {"content.xml", std::string(input.substr(0, cut))},
    };
    if (cut != std::string_view::npos) parts.emplace_back("meta.xml", std::string(input.substr(cut + 1)));
    return lorvane::testing::zip_bytes(parts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes = size >= 2 && data[0] == 'P' && data[1] == 'K'
                                          ? std::vector<std::uint8_t>(data, data + size)
                                          : package_of(data, size);
    (void)ods::format.recognises(std::make_unique<platform::MemorySource>(bytes));
    const std::string memory = summary(std::make_unique<platform::MemorySource>(bytes));
    const std::size_t step = size ? 1 + data[size - 1] % 61 : 1;
    const std::string trickle = summary(std::make_unique<lorvane::test::TrickleSource>(bytes, step));
    if (memory != trickle) std::abort();
    return 0;
}
