#pragma once
// The sheet substreams of a BIFF workbook stream: each BoundSheet8 entry's
// records from its BOF record to its EOF record, turned into typed cells,
// formula texts and merged regions.  Charts and other substreams embedded in
// a sheet are skipped.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/cell.hpp"
#include "core/number_format.hpp"
#include "core/range.hpp"
#include "core/shared_string.hpp"
#include "platform/result.hpp"
#include "xls/error.hpp"
#include "xls/globals.hpp"

namespace lorvane::xls {

// The formula texts of a sheet as its Formula records gave them, for a
// range that is built only on request: no caller of the library reads them,
// and a sheet of shared formulas (whose cells' texts are all empty) would
// otherwise hold a dense range of nothing but empty texts.
struct FormulaTexts {
    // The texts that decide the range, in record order: those that are not
    // empty, and every text once the records leave cell order.
    std::vector<PositionedCell<SharedString>> cells;
    // The rectangle that all the sheet's Formula records span.
    std::optional<CellArea> area;
};

// The dense range of the texts, the one range_from_sparse gives for every
// Formula record's text at its cell: the rectangle, then the kept texts in
// order.
Result<CellRange<SharedString>, XlsReadError> formula_range(const FormulaTexts& formulas);

// What one sheet pass gives.
struct XlsSheet {
    CellRange<CellData> cells;
    // Whether `cells` was handed out (and is empty now).
    bool cells_taken = false;
    // Where the sheet's substream starts, for reading its cells again.
    std::uint32_t lbPlyPos = 0;
    FormulaTexts formulas;
    // One per MergeCells entry, in record order.
    std::vector<CellArea> merged;
};

// Reads the sheet whose BOF record is at `lbPlyPos` of the workbook stream,
// with the globals read before.
Result<XlsSheet, XlsReadError> read_sheet(std::span<const std::uint8_t> stream, std::uint32_t lbPlyPos,
                                          const XlsGlobals& globals);

// A range that cannot be built (its cells span more than a range may hold,
// or the allocator refuses it): as many cells as it would need, against the
// most it could have.
XlsReadError range_error(const RangeError& error);

// ---- cell records (bodies little-endian; row u16 at 0, column u16 at 2, XF
// index u16 at 4) --------------------------------------------------------------

// What makes a number a date: the kind of every XF and the date system.
struct NumberRule {
    std::span<const NumberFormatKind> formats;
    bool is_1904 = false;
};

// A serial date when the XF's format is a date or duration format, else a
// Float (an Int for whole RK numbers).
CellData number_cell(double value, std::uint16_t xf, const NumberRule& rule) noexcept;
CellData integer_cell(std::int64_t value, std::uint16_t xf, const NumberRule& rule) noexcept;

// An RK value: a whole number or a double.
struct RkNumber {
    bool is_integer = false;
    std::int64_t integer = 0;
    double number = 0.0;
    friend bool operator==(const RkNumber&, const RkNumber&) = default;
};
RkNumber decode_rk_number(std::uint32_t rk) noexcept;
CellData rk_cell(std::uint32_t rk, std::uint16_t xf, const NumberRule& rule) noexcept;

Result<CellErrorValue, XlsReadError> cell_error_from_code(std::uint8_t code);

Result<PositionedCell<CellData>, XlsReadError> parse_number_record(std::span<const std::uint8_t> body,
                                                                   const NumberRule& rule);
Result<PositionedCell<CellData>, XlsReadError> parse_rk_record(std::span<const std::uint8_t> body,
                                                               const NumberRule& rule);
// The cells of a MulRk record, left to right.
Result<std::vector<PositionedCell<CellData>>, XlsReadError> parse_mulrk_record(std::span<const std::uint8_t> body,
                                                                               const NumberRule& rule);
Result<PositionedCell<CellData>, XlsReadError> parse_boolerr_record(std::span<const std::uint8_t> body);
// Label and RString: the text from offset 6.
Result<PositionedCell<CellData>, XlsReadError> parse_label_record(std::span<const std::uint8_t> body,
                                                                  platform::TextEncoding encoding,
                                                                  BiffVersion version);
// None when the shared-string index lies outside the table.
Result<std::optional<PositionedCell<CellData>>, XlsReadError> parse_labelsst_record(
    std::span<const std::uint8_t> body, const SharedStrings& strings);
// The cached result of a Formula record (its 8 bytes at offset 6): none for
// a string, which the next String record carries.
Result<std::optional<CellData>, XlsReadError> parse_formula_result(std::span<const std::uint8_t, 8> result,
                                                                   std::uint16_t xf, const NumberRule& rule);
// The rectangle a Dimensions record claims the cells lie in (none when it
// claims no cells).
Result<std::optional<CellArea>, XlsReadError> parse_dimensions_record(std::span<const std::uint8_t> body);
// Appends the regions of a MergeCells record.
Result<void, XlsReadError> parse_mergecells_record(std::span<const std::uint8_t> body, std::vector<CellArea>& out);

// The text stored for a cell's formula: the decoded formula, or
// "Unrecognised formula for cell (row, column): <error>" when its tokens
// cannot be decoded.  `data` is the Formula record from offset 20.
std::string cell_formula_text(std::span<const std::uint8_t> data, std::uint32_t row, std::uint32_t column,
                              const XlsGlobals& globals);

}  // namespace lorvane::xls
