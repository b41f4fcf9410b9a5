#pragma once
// The sheet cell reader: walks the records of a sheet part's cell table in
// order and hands out one positioned, borrowed cell value at a time.
// Shared-string cells point into the workbook's table instead of copying
// it; formula records give their cached values, their formulas are not
// read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/cell.hpp"
#include "core/number_format.hpp"
#include "core/range.hpp"
#include "core/shared_string.hpp"
#include "platform/result.hpp"
#include "xlsb/error.hpp"
#include "xlsb/records.hpp"

namespace lorvane::xlsb {

// The state of one sheet's cell reading.  Borrows the shared strings and
// the format kinds of the workbook for its whole life; the cells it hands
// out must be made owned before the workbook reader is given up.
struct XlsbCellReader {
    XlsbCellReader(RecordReader part, const SharedStrings& shared, std::span<const NumberFormatKind> kinds,
                   bool date_1904)
        : reader(std::move(part)), buffer(new_record_buffer()), strings(&shared), formats(kinds),
          is_1904(date_1904) {}

    RecordReader reader;  // stands after the record that opens the cell table
    RecordBuffer buffer;
    const SharedStrings* strings = nullptr;
    std::span<const NumberFormatKind> formats;
    bool is_1904 = false;
    CellArea dimensions;  // as the sheet declares it
    std::uint32_t row = 0;  // of the last row header; 0 before the first
    // Where a cell record without a column field stands: the column after
    // the previous cell of the row.
    std::uint32_t next_column = 0;

    std::string text;          // scratch of inline strings
    SharedStringArena texts;   // where inline strings are stored
};

// Reads the part up to its cell table, taking the declared dimension on the
// way; Io when the part ends first (a part without a dimension record).
Result<XlsbCellReader, XlsbReadError> open_xlsb_cell_reader(RecordReader part, const SharedStrings& strings,
                                                            std::span<const NumberFormatKind> formats,
                                                            bool is_1904);

// The next cell, Empty values never among them; none at the end of the cell
// table (or at a row index past the largest sheet).
Result<std::optional<PositionedCell<CellDataRef>>, XlsbReadError> next_xlsb_cell(XlsbCellReader& reader);

// The same into the caller's cell, which is overwritten: true with a cell,
// false at the end.  Spares a sheet read the result of each cell.
Result<bool, XlsbReadError> read_next_xlsb_cell(XlsbCellReader& reader, PositionedCell<CellDataRef>& cell);

// The number of a 32-bit RK value: an Int for an integer form, else a Float.
CellDataRef rk_number(std::uint32_t rk) noexcept;

// The cell error of an error code; none for a code that names no error.
std::optional<CellErrorValue> cell_error_of_code(std::uint8_t code) noexcept;

}  // namespace lorvane::xlsb
