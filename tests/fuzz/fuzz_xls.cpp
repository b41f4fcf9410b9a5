// Opens the input as an xls workbook from bytes and asks it everything the
// library can: every sheet's cells (copied, taken, and taken again, which
// reads the sheet once more), merged regions and formula texts, a sheet
// that is not there, and the document properties twice.  The same input
// read through a source that hands out 31 bytes a read and hides its bytes
// (as a file does) must give the same answers.  Anything but an error value
// is a finding, and so is an error without a message.
//
// A range is built only when its rectangle is modest: ranges are dense, so
// two cells far apart are a large range by design, and anything between the
// range ceiling and the fuzzer's memory budget is legitimate memory use, not
// a finding.  The cell records of the whole workbook stream are scanned
// first for that rectangle.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cfb.hpp"
#include "platform/byte_source.hpp"
#include "platform/little_endian.hpp"
#include "test_support.hpp"
#include "xls/reader.hpp"

namespace {

using namespace lorvane;

constexpr std::uint64_t max_built_cells = std::uint64_t{1} << 20;

// Whether every cell and formula record of the workbook stream lies in a
// modest rectangle (true when there is no stream to read: the open fails).
bool cells_are_modest(const std::vector<std::uint8_t>& bytes) {
    platform::MemorySource source(bytes);
    auto cfb = open_compound_file(source, bytes.size());
    if (!cfb) return true;
    auto stream = read_cfb_stream(cfb.value(), "Workbook", source);
    if (!stream) stream = read_cfb_stream(cfb.value(), "Book", source);
    if (!stream) return true;
    const std::vector<std::uint8_t>& s = stream.value();
    bool any = false;
    std::uint32_t top = 0, bottom = 0, left = 0, right = 0;
    auto see = [&](std::uint32_t row, std::uint32_t first, std::uint32_t last) {
        if (!any) {
            top = bottom = row;
            left = first;
            right = last;
            any = true;
        }
        top = std::min(top, row);
        bottom = std::max(bottom, row);
        left = std::min(left, first);
        right = std::max(right, last);
    };
    for (std::size_t at = 0; at + 4 <= s.size();) {
        const std::uint16_t type = platform::le16(&s[at]);
        const std::size_t length = platform::le16(&s[at + 2]);
        const std::uint8_t* body = &s[at + 4];
        if (at + 4 + length > s.size()) break;
        switch (type) {
            case 0x0006: case 0x0203: case 0x027E: case 0x00FD: case 0x0204: case 0x00D6: case 0x0205:
                if (length >= 4) see(platform::le16(body), platform::le16(body + 2), platform::le16(body + 2));
                break;
            case 0x00BD:
                if (length >= 6) {
                    const std::uint32_t first = platform::le16(body + 2);
                    const std::uint32_t count = static_cast<std::uint16_t>(platform::le16(body + length - 2) - first + 1);
                    if (count) see(platform::le16(body), first, first + count - 1);
                }
                break;
            default: break;
        }
        at += 4 + length;
    }
    return !any || (std::uint64_t{bottom} - top + 1) * (std::uint64_t{right} - left + 1) <= max_built_cells;
}

void check_message(const xls::XlsReadError& error) {
    if (error.message().empty()) __builtin_trap();
}

// Cells read twice are the same bits: a NaN too (which == does not find
// equal to itself).
bool same_cell(const CellData& a, const CellData& b) {
    if (a.tag() != b.tag()) return false;
    if (a.tag() == CellDataTag::Float) return std::bit_cast<std::uint64_t>(a.as_float()) == std::bit_cast<std::uint64_t>(b.as_float());
    if (a.tag() == CellDataTag::SerialDateTime) {
        const ExcelSerialDate x = a.as_serial_date(), y = b.as_serial_date();
        return std::bit_cast<std::uint64_t>(x.value) == std::bit_cast<std::uint64_t>(y.value) && x.kind == y.kind &&
               x.is_1904 == y.is_1904;
    }
    return a == b;
}

bool same_ranges(const CellRange<CellData>& a, const CellRange<CellData>& b) {
    return a.start() == b.start() && a.end() == b.end() &&
           std::equal(a.cells().begin(), a.cells().end(), b.cells().begin(), b.cells().end(), same_cell);
}

// Everything one reader answers, as text, for comparing two sources.
std::string answers(xls::XlsReader& reader) {
    std::string out;
    std::vector<std::string> names;
    for (const SheetInfo& sheet : reader.metadata.sheets) names.push_back(sheet.name);
    for (const std::string& name : names) {
        auto copy = xls::xls_sheet_range_by_name(reader, name);
        auto taken = xls::take_xls_sheet_range(reader, name);
        auto again = xls::take_xls_sheet_range(reader, name);
        if (copy.has_value() != taken.has_value() || taken.has_value() != again.has_value()) __builtin_trap();
        if (copy) {
            if (!same_ranges(copy.value(), taken.value()) || !same_ranges(copy.value(), again.value())) __builtin_trap();
            out += std::to_string(copy->cells().size()) + ";";
        } else {
            check_message(copy.error());
            out += copy.error().message() + ";";
        }
        auto merged = xls::xls_merged_regions_by_name(reader, name);
        if (!merged) __builtin_trap();
        out += std::to_string(merged->size()) + ";";
        auto formulas = xls::xls_formula_range_by_name(reader, name);
        out += formulas ? std::to_string(formulas->cells().size()) : formulas.error().message();
    }
    std::string absent = "x";
    for (const std::string& name : names)
        if (name.size() >= absent.size()) absent = name + "x";
    if (xls::take_xls_sheet_range(reader, absent)) __builtin_trap();
    for (int i = 0; i < 2; ++i) {
        auto properties = xls::read_xls_document_properties(reader);
        if (properties)
            out += properties->title.value_or("") + properties->company.value_or("") + ";";
        else
            check_message(properties.error());
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    if (!cells_are_modest(bytes)) return 0;
    auto from_memory = xls::open_xls(std::make_unique<platform::MemorySource>(bytes));
    auto trickled = xls::open_xls(std::make_unique<lorvane::test::TrickleSource>(bytes));
    if (from_memory.has_value() != trickled.has_value()) __builtin_trap();
    if (!from_memory) {
        check_message(from_memory.error());
        if (from_memory.error().message() != trickled.error().message()) __builtin_trap();
        return 0;
    }
    if (answers(from_memory.value()) != answers(trickled.value())) __builtin_trap();
    return 0;
}
