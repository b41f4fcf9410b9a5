#pragma once
// The binary workbook part: the sheet list (name, part, kind, visibility),
// the date system, the extern-sheet names and the defined names with their
// formulas as text.

#include <cstdint>
#include <string>
#include <vector>

#include "core/metadata.hpp"
#include "platform/result.hpp"
#include "xlsb/error.hpp"
#include "xlsb/reader.hpp"

namespace lorvane::xlsb {

// Reads "xl/workbook.bin" into the reader's sheets, metadata, extern_sheets
// and is_1904, stopping at the first record that can only follow the
// defined names.
Result<void, XlsbReadError> parse_xlsb_workbook(XlsbReader& reader, const XlsbRelationships& relationships);

// The display name of an extern-sheet entry by its first sheet index.
std::string extern_sheet_name(std::int32_t itab_first, const std::vector<XlsbSheetEntry>& sheets);

}  // namespace lorvane::xlsb
