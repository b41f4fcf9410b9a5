// Opens the input as a workbook of any format the dispatch serves and asks
// it everything the Python module can: every sheet by name with its merged
// regions, a sheet that is not there, the tables and each table's cells,
// and the document properties twice.  Anything but an error
// value (a crash, a read past a buffer, a hang, an allocation beyond what
// the input holds) is a finding, and so is an error without a message.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "dispatch.hpp"

namespace {

void check_message(const lorvane::WorkbookError& error) {
    if (error.message().empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lorvane;
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto opened = open_auto_from_bytes(bytes);
    if (!opened) {
        check_message(opened.error());
        return 0;
    }
    WorkbookReader& reader = opened.value();
    std::vector<std::string> names;
    for (const SheetInfo& sheet : reader.metadata().sheets) names.push_back(sheet.name);
    for (const std::string& name : names) {
        auto range = sheet_range_by_name(reader, name);
        if (!range) check_message(range.error());
        auto sheet = reader->sheet(name);
        if (!sheet) check_message(sheet.error());
        // The one-pass read of cells and regions gives the cells alone.
        if (range && sheet && !(range->cells().size() == sheet->range.cells().size() &&
                                range->start() == sheet->range.start()))
            __builtin_trap();
    }
    // Longer than every sheet name, so no sheet has it.
    std::string absent = "x";
    for (const std::string& name : names)
        if (name.size() >= absent.size()) absent = name + "x";
    auto missing = sheet_range_by_name(reader, absent);
    if (missing) __builtin_trap();
    check_message(missing.error());
    if (auto tables = reader->load_tables()) {
        for (const std::string& table : tables.value()) {
            auto cells = reader->table_by_name(table);
            if (!cells && std::holds_alternative<WorkbookError>(cells.error()))
                check_message(std::get<WorkbookError>(cells.error()));
        }
    } else if (std::holds_alternative<WorkbookError>(tables.error())) {
        check_message(std::get<WorkbookError>(tables.error()));
    }
    for (int i = 0; i < 2; ++i) {
        auto properties = read_any_document_properties(reader);
        if (!properties) check_message(properties.error());
    }
    return 0;
}
