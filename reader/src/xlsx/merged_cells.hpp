#pragma once
// The merged regions of a worksheet, by sheet name.

#include <string_view>
#include <vector>

#include "core/range.hpp"
#include "platform/result.hpp"
#include "xlsx/error.hpp"

namespace lorvane::xlsx {

struct XlsxReader;

// The areas of the first "mergeCells" element of the sheet's part, in
// document order and as written (corners not reordered); empty when the
// part has none (a chart sheet too).  Reads the part from its start, on its
// own, and stops at the end of that element.
Result<std::vector<CellArea>, XlsxReadError> read_merged_regions(XlsxReader& reader, std::string_view name);

}  // namespace lorvane::xlsx
