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
    // A read whose outcome may be dropped (a piece of a large part, read on
    // another thread) logs nothing: what would warn sets `refused` instead,
    // and the read is done again by the road that logs.
    bool quiet = false;
    bool refused = false;
};

// Reads the table whose start tag was the last event, up to and including
// its end tag.
Result<OdsSheet, OdsReadError> read_ods_table(platform::XmlReader& xml, TableContext& context);

// The rows of a run of a table's content read apart from the rest: bytes
// that begin between two elements inside a table, read up to the table's
// end tag or the end of the bytes.  The rows are placed from the run's own
// first row on, as if the table began there.
struct OdsRowRun {
    enum class End : unsigned char {
        Bytes,     // every byte read, the last an end tag
        Table,     // the table's end tag, at `stop`
        Other,     // an error, a warning, or anything the whole reading is to settle
    };
    TableChannel<CellData> values;
    TableChannel<SharedString> formulas;
    End end = End::Other;
    std::uint64_t stop = 0;
    std::uint64_t rows = 0;    // sheet rows its row elements stand for
    std::uint64_t blanks = 0;  // blanks its "text:s" elements added
    // Elements open where it ended, and the fewest open after any event,
    // as the reader counted them from where it began.
    std::size_t end_depth = 0;
    std::size_t least_depth = 0;
};

// Reads such a run from `xml`, whose input ends at `end_offset`, with a
// context of its own (quiet).  A nested table's start ends it as Other.
OdsRowRun read_ods_row_run(platform::XmlReader& xml, TableContext& context, std::uint64_t end_offset);

}  // namespace lorvane::ods
