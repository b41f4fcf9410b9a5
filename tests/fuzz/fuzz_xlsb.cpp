// Opens the input as an xlsb package, reads every sheet and the document
// properties, from memory and through a source that hands out a few bytes
// at a time and is not contiguous, like a file: both must agree on
// everything.
//
// An input that starts with "XLSBPARTS" is not a package itself but the
// binary parts of one, separated by "|PART|": the workbook part, shared
// strings, styles, a worksheet and a macro sheet, and the core properties.
// The harness puts them in a package with fixed relationships (a chart
// sheet's part among them), so that mutations reach the record parsers
// instead of breaking the archive's checksums.
//
// A range is built only when its rectangle is modest: the range builder
// refuses rectangles above 2^28 cells, and anything between that and the
// fuzzer's memory budget is legitimate memory use, not a finding.  The cell
// reader runs over the sheet first to find that rectangle.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.hpp"
#include "xlsb/cells_reader.hpp"
#include "xlsb/doc_properties.hpp"
#include "xlsb/reader.hpp"
#include "xlsb/sheet_range.hpp"
#include "xlsx_package_writer.hpp"

namespace {

using namespace lorvane;

constexpr std::string_view parts_magic = "XLSBPARTS";
constexpr std::uint64_t max_built_cells = std::uint64_t{1} << 22;
constexpr std::string_view part_separator = "|PART|";

std::vector<std::uint8_t> package_of_parts(std::string_view input) {
    static const char* const names[] = {"xl/workbook.bin", "xl/sharedStrings.bin", "xl/styles.bin",
                                        "xl/worksheets/sheet1.bin", "xl/macrosheets/sheet3.bin",
                                        "docProps/core.xml"};
    testing::ZipParts parts;
    parts.emplace_back("_rels/.rels", testing::package_rels("xl/workbook.bin"));
    parts.emplace_back("xl/_rels/workbook.bin.rels",
                       testing::relationships_xml({{"rId1", "w", "worksheets/sheet1.bin"},
                                                   {"rId2", "c", "chartsheets/sheet2.bin"},
                                                   {"rId3", "m", "macrosheets/sheet3.bin"}}));
    parts.emplace_back("xl/chartsheets/sheet2.bin", std::string());
    for (const char* name : names) {
        const std::size_t end = input.find(part_separator);
        parts.emplace_back(name, std::string(input.substr(0, end)));
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + part_separator.size());
    }
    return testing::zip_bytes(parts);
}

// Whether the sheet's cells span at most max_built_cells (or cannot be read
// to the end: the range then fails the same way without being built).
bool has_modest_box(xlsb::XlsbReader& r, const std::string& path) {
    auto part = xlsb::open_xlsb_part(r.zip, path, r.part_names);
    if (!part) return true;
    auto cells = xlsb::open_xlsb_cell_reader(std::move(part).value(), r.strings, r.formats, r.is_1904);
    if (!cells) return true;
    CellPosition lo, hi;
    bool any = false;
    PositionedCell<CellDataRef> cell;
    for (;;) {
        auto more = xlsb::read_next_xlsb_cell(cells.value(), cell);
        if (!more || !more.value()) return true;
        if (!any) lo = hi = {cell.row, cell.column};
        any = true;
        lo = {std::min(lo.row, cell.row), std::min(lo.column, cell.column)};
        hi = {std::max(hi.row, cell.row), std::max(hi.column, cell.column)};
        if ((std::uint64_t{hi.row} - lo.row + 1) * (std::uint64_t{hi.column} - lo.column + 1) > max_built_cells)
            return false;
    }
}

void append_cell(std::string& out, const CellData& cell) {
    switch (cell.tag()) {
        case CellDataTag::Int: out += "i" + std::to_string(cell.as_int()); break;
        case CellDataTag::Float: out += "f" + std::to_string(cell.as_float()); break;
        case CellDataTag::Bool: out += cell.as_bool() ? "T" : "F"; break;
        case CellDataTag::Error: out += "e" + std::to_string(static_cast<int>(cell.as_error())); break;
        case CellDataTag::SerialDateTime: out += "d" + std::to_string(cell.as_serial_date().value); break;
        case CellDataTag::Empty: out += "."; break;
        default: out += "s"; out.append(cell.as_text().view()); break;
    }
    out += ",";
}

std::string summary(std::unique_ptr<platform::ByteSource> source) {
    auto opened = xlsb::open_xlsb(std::move(source));
    if (!opened) return "error: " + opened.error().message();
    xlsb::XlsbReader& r = opened.value();
    if (r.sheets.size() != r.metadata.sheets.size()) std::abort();
    std::string out = r.is_1904 ? "1904\n" : "1900\n";
    for (std::size_t i = 0; i < r.sheets.size(); ++i) {
        if (r.sheets[i].name != r.metadata.sheets[i].name) std::abort();
        out += r.sheets[i].name + "|" + r.sheets[i].path + "|" +
               std::to_string(static_cast<int>(r.metadata.sheets[i].typ)) +
               std::to_string(static_cast<int>(r.metadata.sheets[i].visible)) + "\n";
    }
    for (const auto& n : r.metadata.names) out += n.name + "=" + n.formula + "\n";
    for (const auto& e : r.extern_sheets) out += e + "\n";
    for (const auto& s : r.strings) out.append(s.view()).push_back('\n');
    for (const auto k : r.formats) out.push_back(static_cast<char>('0' + static_cast<int>(k)));
    out += "\n";
    for (const auto& sheet : std::vector<xlsb::XlsbSheetEntry>(r.sheets)) {
        if (!has_modest_box(r, sheet.path)) {
            out += "large\n";
            continue;
        }
        auto range = xlsb::sheet_range_by_name(r, sheet.name);
        if (!range) {
            out += "sheet error: " + range.error().message() + "\n";
            continue;
        }
        if (range->is_empty() && (range->start() != CellPosition{} || range->end() != CellPosition{})) std::abort();
        out += std::to_string(range->start().row) + ":" + std::to_string(range->start().column) + "-" +
               std::to_string(range->end().row) + ":" + std::to_string(range->end().column) + " ";
        for (const CellData& cell : range->cells()) append_cell(out, cell);
        out += "\n";
    }
    auto properties = xlsb::read_document_properties(r);
    if (!properties) {
        out += "properties error: " + properties.error().message() + "\n";
    } else {
        // The second read answers from the cache, the same.
        auto again = xlsb::read_document_properties(r);
        if (!again || again->title != properties->title || again->creator != properties->creator) std::abort();
        out += properties->title.value_or("-") + "|" + properties->creator.value_or("-") + "\n";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::uint8_t> bytes = input.starts_with(parts_magic)
                                          ? package_of_parts(input.substr(parts_magic.size()))
                                          : std::vector<std::uint8_t>(data, data + size);
    const std::string memory = summary(std::make_unique<platform::MemorySource>(bytes));
    const std::size_t step = size ? 1 + data[size - 1] % 61 : 1;
    const std::string trickle = summary(std::make_unique<lorvane::test::TrickleSource>(bytes, step));
    if (memory != trickle) std::abort();
    return 0;
}
