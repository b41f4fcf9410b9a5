#pragma once
// LorvaneTable: one table of an xlsx workbook (its name, sheet, column names
// and the cells of its data area), independent of the workbook once read.

#include <string>
#include <vector>

#include "binding/classes.hpp"
#include "binding/python.hpp"
#include "types/sheet.hpp"

namespace lorvane::module {

struct Table {
    std::string name;
    std::string sheet;
    std::vector<std::string> columns;
    SharedRange range;
};

// A new LorvaneTable; nullptr with an exception set.
PyObject* new_table(std::string name, std::string sheet, std::vector<std::string> columns,
                    CellRange<CellData>&& range);

}  // namespace lorvane::module

namespace lorvane::py {
template <>
PyTypeObject* type_object<module::Table>();
}  // namespace lorvane::py
