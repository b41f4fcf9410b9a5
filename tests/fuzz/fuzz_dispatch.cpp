// Opens the input as a workbook of any format the dispatch serves, from
// bytes and by the path of a file without an extension (both try every
// format in the same order), and walks the whole public road of what
// opened through the format interface (format_road.hpp: sheets with their
// merged regions, tables, properties).  The two roads must open the same
// format and answer the same.  Anything but an error value (a crash, a read
// past a buffer, a hang, an allocation beyond what the input holds) is a
// finding, and so is an error without a message.
//
// Half the mutations of a container go to one of its members, put back
// with its checksums right (container_mutator.hpp).
//
// Ranges that would be large are not built (road_budget.hpp); an xls
// workbook, which builds every sheet at open, is then not opened at all.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dispatch.hpp"
#define LORVANE_CONTAINER_MUTATOR
#include "container_mutator.hpp"
#include "format_road.hpp"
#include "road_budget.hpp"
#include "test_support.hpp"

namespace {

using namespace lorvane;

constexpr std::uint64_t max_built_cells = std::uint64_t{1} << 20;

testing::RoadAnswer walk(Result<WorkbookReader, WorkbookError> opened, const std::vector<std::uint8_t>& bytes) {
    if (!opened) return testing::walk_dispatched(std::move(opened));
    auto budget = testing::budget_for(opened->format(), bytes, max_built_cells);
    if (!budget) __builtin_trap();  // xls inputs that do not fit are never opened
    return testing::walk_dispatched(std::move(opened), *budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    if (!testing::xls_cells_fit(*bytes, max_built_cells)) return 0;
    const testing::RoadAnswer from_bytes = walk(open_auto_from_bytes(bytes), *bytes);
    lorvane::test::TempFile file(*bytes);
    const testing::RoadAnswer by_path = walk(open_auto_by_path(file.path()), *bytes);
    if (from_bytes != by_path) testing::road_fault("bytes and a path answer differently");
    return 0;
}
