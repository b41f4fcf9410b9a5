// Opens the input as an xls workbook and walks the whole public road
// through the format interface (format_road.hpp: every sheet with its
// merged regions, a sheet that is not there, the document properties
// twice), from memory, from a file and through a source that hands out a
// few bytes a read and hides its bytes: all must answer the same.  The
// reader's own requests beyond the interface are asked too: every sheet's
// cells copied, taken, and taken again (which reads the sheet once more)
// must be the same, and its formula texts are built.  Anything but an error
// value is a finding, and so is an error without a message.
//
// Half the mutations of a container go to one of its members, put back
// with its checksums right (container_mutator.hpp).
//
// The reader builds every sheet's range at open, so an input whose cells
// span a large rectangle is not opened at all (road_budget.hpp): ranges
// are dense, and anything between the range ceiling and the fuzzer's
// memory budget is legitimate memory use, not a finding.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_source.hpp"
#define LORVANE_CONTAINER_MUTATOR
#include "container_mutator.hpp"
#include "format_road.hpp"
#include "road_budget.hpp"
#include "xls/format.hpp"
#include "xls/reader.hpp"

namespace {

using namespace lorvane;

constexpr std::uint64_t max_built_cells = std::uint64_t{1} << 20;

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

// What the reader answers beyond the format interface.
void check_own_requests(xls::XlsReader& reader) {
    std::vector<std::string> names;
    for (const SheetInfo& sheet : reader.metadata.sheets) names.push_back(sheet.name);
    for (const std::string& name : names) {
        auto copy = xls::xls_sheet_range_by_name(reader, name);
        auto taken = xls::take_xls_sheet_range(reader, name);
        auto again = xls::take_xls_sheet_range(reader, name);
        if (copy.has_value() != taken.has_value() || taken.has_value() != again.has_value()) __builtin_trap();
        if (copy) {
            if (!same_ranges(copy.value(), taken.value()) || !same_ranges(copy.value(), again.value())) __builtin_trap();
        } else {
            check_message(copy.error());
            if (copy.error().message() != taken.error().message()) __builtin_trap();
        }
        if (!xls::xls_merged_regions_by_name(reader, name)) __builtin_trap();
        auto formulas = xls::xls_formula_range_by_name(reader, name);
        if (!formulas) check_message(formulas.error());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    if (!testing::xls_cells_fit(bytes, max_built_cells)) return 0;
    const std::size_t step = size ? 1 + data[size - 1] % 61 : 1;
    testing::check_format_road(xls::format, bytes, {}, step);
    auto opened = xls::open_xls(std::make_unique<platform::MemorySource>(bytes));
    if (!opened) {
        check_message(opened.error());
        return 0;
    }
    check_own_requests(opened.value());
    return 0;
}
