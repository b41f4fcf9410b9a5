#pragma once
// The merged regions of a worksheet, by sheet name.

#include <string_view>
#include <vector>

#include "core/cell.hpp"
#include "core/range.hpp"
#include "platform/result.hpp"
#include "platform/xml.hpp"
#include "xlsx/error.hpp"

namespace lorvane::xlsx {

struct XlsxReader;

// The areas of the first "mergeCells" element of the sheet's part, in
// document order and as written (corners not reordered); empty when the
// part has none (a chart sheet too).  Reads the part from its start, on its
// own, and stops at the end of that element.
Result<std::vector<CellArea>, XlsxReadError> read_merged_regions(XlsxReader& reader, std::string_view name);

// The same from where a reader of the part stands (after "sheetData").
Result<std::vector<CellArea>, XlsxReadError> find_merged_regions(platform::XmlReader& xml);

// A sheet's range and its merged regions, as sheet_range_by_name and then
// read_merged_regions give them.
struct SheetWithMergedRegions {
    CellRange<CellData> range;
    Result<std::vector<CellArea>, XlsxReadError> merged = std::vector<CellArea>();
};

// Both in one read of the part where that is the same thing: the regions are
// read on from where the cells end, unless the first "mergeCells" may come
// before that point (or the part is no worksheet), when the part is read
// again from its start.  The failure is the range's; the regions' own is in
// `merged`.
Result<SheetWithMergedRegions, XlsxReadError> read_sheet_with_merged_regions(XlsxReader& reader,
                                                                           std::string_view name);

}  // namespace lorvane::xlsx
