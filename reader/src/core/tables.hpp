#pragma once
// A table (list object) of a worksheet: what table loading finds, and one
// table's cells as a table request gives them.

#include <string>
#include <vector>

#include "core/cell.hpp"
#include "core/range.hpp"

namespace lorvane {

struct TableMetadata {
    std::string name;                  // the table's display name, unescaped
    std::string sheet_name;            // the worksheet that holds it
    std::vector<std::string> columns;  // column names, in order
    CellArea dimensions;               // the data area: without header and totals rows

    friend bool operator==(const TableMetadata&, const TableMetadata&) = default;
};

// One table's cells: copies of its metadata's texts and the cells of its
// data area, Empty where the sheet has none.
struct TableRange {
    std::string name;
    std::string sheet_name;
    std::vector<std::string> columns;
    CellRange<CellData> data;
};

}  // namespace lorvane
