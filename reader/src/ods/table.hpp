#pragma once
// One "table:table" element of the content part: its rows and cells, with
// their repeats, into the table's two ranges (cell values and formula
// texts).

#include <cstdint>
#include <string>

#include "core/cell.hpp"
#include "core/range.hpp"
#include "core/shared_string.hpp"
#include "ods/error.hpp"
#include "ods/range.hpp"
#include "platform/result.hpp"
#include "platform/xml.hpp"

namespace lorvane::ods {

// Sheet rows one table may stand for, and stored cells in one row.
inline constexpr std::uint32_t ODS_MAX_ROWS = 1048576;
inline constexpr std::uint32_t ODS_MAX_COLUMNS = 16384;
// The blanks that "text:s" elements may add to the texts of one content
// part, all cells together.  A "text:s" asks for up to 2^31 blanks in a
// dozen bytes; past this many, the rest are dropped (with a warning), so a
// small file cannot make the reader build gigabytes of blanks.
inline constexpr std::uint64_t ODS_MAX_SPACE_BLANKS = std::uint64_t{1} << 26;

// One table as read: its cell values and its formula texts, kept with
// their repeats not written out and checked against the cell limit.  Each
// range is built when it is asked for, so a request costs what a copy of a
// built range would, and the formula range, which no request reads, is
// never built.
struct OdsSheet {
    TableChannel<CellData> values;
    TableChannel<SharedString> formulas;

    CellRange<CellData> values_range() const { return values.build(); }
    CellRange<SharedString> formula_range() const { return formulas.build(); }
};

// What the tables of one content part share while they are read.
struct TableContext {
    SharedStringArena texts;  // cell texts and formula texts are cut from it
    std::uint64_t blanks_left = ODS_MAX_SPACE_BLANKS;
    std::string text;     // a cell's text as it is built
    std::string scratch;  // unescaped attribute values
    std::string formula;  // the formula of the cell being read
};

// Reads the table whose start tag was the last event, up to and including
// its end tag.
Result<OdsSheet, OdsReadError> read_ods_table(platform::XmlReader& xml, TableContext& context);

}  // namespace lorvane::ods
