// Opens the input as an xlsx package and walks the whole public road
// through the format interface (format_road.hpp: sheets with their merged
// regions, tables, properties), from memory, from a file and through a
// source that hands out a few bytes at a time: all must answer the same.
// What opening read (parts, sheets, strings, styles) must also agree
// between memory and the trickling source.
//
// Half the mutations of a container go to one of its members, put back
// with its checksums right (container_mutator.hpp).
//
// Sheets and tables whose ranges would be large are not built
// (road_budget.hpp).

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#define LORVANE_CONTAINER_MUTATOR
#include "container_mutator.hpp"
#include "format_road.hpp"
#include "road_budget.hpp"
#include "test_support.hpp"
#include "xlsx/format.hpp"
#include "xlsx/reader.hpp"

namespace {

using namespace lorvane;

constexpr std::uint64_t max_built_cells = std::uint64_t{1} << 22;

std::string summary(std::unique_ptr<platform::ByteSource> source) {
    auto opened = xlsx::open_xlsx(std::move(source));
    if (!opened) return "error: " + opened.error().message();
    const xlsx::XlsxReader& r = opened.value();
    if (r.sheets.size() != r.metadata.sheets.size() || r.formats.size() != r.styles.size()) std::abort();
    std::string out = r.workbook_folder + "|" + r.workbook_file + (r.is_1904 ? "|1904\n" : "\n");
    for (std::size_t i = 0; i < r.sheets.size(); ++i) {
        if (r.sheets[i].name != r.metadata.sheets[i].name) std::abort();
        out += r.sheets[i].name + "|" + r.sheets[i].path + "|" +
               std::to_string(static_cast<int>(r.metadata.sheets[i].typ)) +
               std::to_string(static_cast<int>(r.metadata.sheets[i].visible)) + "\n";
    }
    for (const auto& n : r.metadata.names) out += n.name + "=" + n.formula + "\n";
    for (const auto& s : r.strings) out.append(s.view()).push_back('\n');
    for (const auto k : r.formats) out.push_back(static_cast<char>('0' + static_cast<int>(k)));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    const std::size_t step = size ? 1 + data[size - 1] % 61 : 1;
    const std::string memory = summary(std::make_unique<platform::MemorySource>(bytes));
    const std::string trickle = summary(std::make_unique<lorvane::test::TrickleSource>(bytes, step));
    if (memory != trickle) std::abort();
    (void)xlsx::format.recognises(std::make_unique<platform::MemorySource>(bytes));
    testing::check_format_road(xlsx::format, bytes, testing::xlsx_budget(bytes, max_built_cells), step);
    return 0;
}
