// Opens the input as an xlsb package and walks the whole public road
// through the format interface (format_road.hpp: every sheet, a sheet that
// is not there, the document properties twice), from memory, from a file
// and through a source that hands out a few bytes at a time and is not
// contiguous: all must answer the same.  What opening read (sheets,
// names, strings, formats) must also agree between memory and the
// trickling source.
//
// Half the mutations of a container go to one of its members, put back
// with its checksums right (container_mutator.hpp).
//
// An input that starts with "XLSBPARTS" is not a package itself but the
// binary parts of one, separated by "|PART|": the workbook part, shared
// strings, styles, a worksheet and a macro sheet, and the core properties.
// The harness puts them in a package with fixed relationships (a chart
// sheet's part among them), so that mutations reach the record parsers
// instead of breaking the archive's checksums.
//
// The threaded road (tiny pieces, three threads) must answer what the
// one-thread road answers.
//
// A range is built only when its rectangle is modest (road_budget.hpp): the
// range builder refuses rectangles above 2^28 cells, and anything between
// that and the fuzzer's memory budget is legitimate memory use, not a
// finding.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#define LORVANE_CONTAINER_MUTATOR
#include "container_mutator.hpp"
#include "format_road.hpp"
#include "platform/parallel.hpp"
#include "road_budget.hpp"
#include "test_support.hpp"
#include "xlsb/format.hpp"
#include "xlsb/reader.hpp"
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
    return out;
}

// The sheets read on the threaded road, cut into pieces of a few dozen
// bytes, must give what the one-thread road gives.
void check_threads_agree(const std::vector<std::uint8_t>& bytes, const testing::RoadBudget& budget, std::size_t piece) {
    platform::set_parallel_policy({1, 0, 1 << 20, 0});
    const testing::RoadAnswer one =
        testing::walk_format(xlsb::format, std::make_unique<platform::MemorySource>(bytes), budget);
    platform::set_parallel_policy({0, 0, piece, 3});
    const testing::RoadAnswer threaded =
        testing::walk_format(xlsb::format, std::make_unique<platform::MemorySource>(bytes), budget);
    platform::set_parallel_policy({});
    if (!(one == threaded)) __builtin_trap();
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
    (void)xlsb::format.recognises(std::make_unique<platform::MemorySource>(bytes));
    const testing::RoadBudget budget = testing::xlsb_budget(bytes, max_built_cells);
    testing::check_format_road(xlsb::format, bytes, budget, step);
    check_threads_agree(bytes, budget, 64 + size % 193);
    return 0;
}
