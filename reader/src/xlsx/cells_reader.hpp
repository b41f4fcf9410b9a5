#pragma once
// The worksheet cell reader: walks the "row" and "c" elements of a sheet
// part's "sheetData" in document order and hands out one positioned,
// borrowed cell value at a time.  Shared-string cells point into the
// workbook's table instead of copying it; formulas are skipped.  This loop
// is what every sheet read spends its time in (see the notes in the .cpp).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/cell.hpp"
#include "core/number_format.hpp"
#include "core/range.hpp"
#include "core/shared_string.hpp"
#include "platform/result.hpp"
#include "platform/xml.hpp"
#include "xlsx/error.hpp"

namespace lorvane::xlsx {

// The state of one worksheet's cell reading.  Borrows the shared strings and
// the format kinds of the workbook for its whole life; the cells it hands
// out must be made owned before the workbook reader is given up.
struct XlsxCellReader {
    platform::XmlReader xml;                  // stands inside "sheetData"
    const SharedStrings* strings = nullptr;
    std::span<const NumberFormatKind> formats;
    CellArea dimensions;                      // of "dimension"; all 0 without one
    std::uint32_t row_index = 0;              // row of a cell without "r"
    std::uint32_t col_index = 0;              // column of a cell without "r"
    bool is_1904 = false;
    // A "mergeCells" start tag was met anywhere in the part so far (set
    // before "sheetData" and within it, also inside skipped elements): tells
    // a caller reading on after "sheetData" whether the first one is still
    // ahead.
    bool saw_merge_cells = false;
    // Each layer's quick road is tried before its general one: the usual
    // start tags of cells and rows, the usual content of a cell, the usual
    // decimal numbers.  False reads everything by the general roads, which
    // give the same cells and errors on every input: for the tests and fuzz
    // targets that compare the two (the parser has its own switch).
    bool quick_roads = true;

    // Reused from cell to cell, never freed between them.
    std::string value_text;    // the text of a "v" on the full text path
    std::string value_name;    // raw name of the open "v" when it is not plain "v"
    std::string type_text;     // a "t" value the reader does not know, for its error
    std::string rich_scratch;  // scratch of inline strings
    SharedStringArena texts;   // where inline strings are stored
};

// Reads the part up to the start tag of "sheetData" (taking the area of
// "dimension" on the way) and returns the reader standing there.  A part
// without "sheetData" (a chart sheet) fails with ExpectedWorksheet carrying
// its root element's local name.
Result<XlsxCellReader, XlsxReadError> open_xlsx_cell_reader(platform::XmlReader xml,
                                                            const SharedStrings& strings,
                                                            std::span<const NumberFormatKind> formats,
                                                            bool is_1904);

// The next cell in document order, Empty values included; none at the end
// tag of "sheetData".  After none or an error the reader is dropped.
Result<std::optional<PositionedCell<CellDataRef>>, XlsxReadError> next_xlsx_cell(XlsxCellReader& reader);

// The same into the caller's cell, which is overwritten: true with a cell,
// false at the end.  Spares a sheet read the result of each cell.
Result<bool, XlsxReadError> read_next_xlsx_cell(XlsxCellReader& reader, PositionedCell<CellDataRef>& cell);

// The value of a cell from the text of its "v" and the raw values of its
// "s" and "t" attributes (each optional).
Result<CellDataRef, XlsxReadError> convert_cell_text(const SharedStrings& strings,
                                                     std::span<const NumberFormatKind> formats,
                                                     bool is_1904, std::string_view text,
                                                     std::optional<std::string_view> s,
                                                     std::optional<std::string_view> t);

// Appends the character a general entity reference stands for: the five
// predefined entities and character references; any other name is an Xml
// error (the parser's unrecognised-entity error for "&name;").
Result<void, XlsxReadError> resolve_xml_entity(std::string_view name, std::string& text);

// "#DIV/0!", "#N/A", "#NAME?", "#NULL!", "#NUM!", "#REF!" or "#VALUE!",
// exactly; anything else (also "#DATA!") is UnsupportedCellError.
Result<CellErrorValue, XlsxReadError> parse_error_literal(std::string_view text);

}  // namespace lorvane::xlsx
