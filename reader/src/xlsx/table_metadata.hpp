#pragma once
// An xlsx table (list object) as table loading finds it: what the Python
// module lists and what a table's cells are later cut from.

#include <string>
#include <vector>

#include "core/range.hpp"

namespace lorvane::xlsx {

struct TableMetadata {
    std::string name;                  // the table's displayName, unescaped
    std::string sheet_name;            // the worksheet whose relationships list it
    std::vector<std::string> columns;  // tableColumn names, document order
    CellArea dimensions;               // the data area: ref without header and totals rows

    friend bool operator==(const TableMetadata&, const TableMetadata&) = default;
};

}  // namespace lorvane::xlsx
