/*
 * Turns one sheet's run of BIFF records into an XlsSheet: its cells, formula texts and merged
 * regions. read_sheet starts a SheetPass at the sheet's offset; its loop passes records to handle,
 * which makes cells with the small decoders above it and adds them to one range builder. A formula
 * whose result is text is completed by a later String record, so record order matters. Formula
 * texts stay a sparse list until formula_range lays them out as a grid. A malformed record of a
 * handled type ends the whole read with an error, while unknown record types are passed over.
 */
#include "xls/sheet.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "core/range_builder.hpp"
#include "platform/log.hpp"
#include "xls/formula.hpp"
#include "xls/records.hpp"

namespace lorvane::xls {

using platform::le16;
using platform::le32;
using platform::le64;
using Bytes = std::span<const std::uint8_t>;

namespace {

constexpr std::string_view log_target = "lorvane::xls";

// The most cells a sheet's range may hold: a BIFF worksheet has at most
// 65,536 rows of 256 columns.  Cells that span more lie outside any sheet a
// spreadsheet program writes, and refusing them keeps a small forged file
// from taking gigabytes for a range of filler.
constexpr std::uint64_t max_sheet_cells = std::uint64_t{65536} * 256;

// Both corners are inclusive, so rows 2 to 4 by columns 1 to 3 give 3 * 3 = 9. The start must not
// lie past the end, or the unsigned subtraction wraps. The work is done in 64 bits because the
// product of two 32-bit spans need not fit in 32.
std::uint64_t area_of(const CellArea& a) noexcept {
    return (std::uint64_t{a.end.row} - a.start.row + 1) * (std::uint64_t{a.end.column} - a.start.column + 1);
}

// A rectangle of cells beyond what a sheet can hold.
XlsReadError too_many_cells(std::uint64_t cells) {
    // Borrows the Len error: its "expected" carries the cells asked for and its "found" carries
    // the limit.
    return too_short(static_cast<std::size_t>(cells), static_cast<std::size_t>(max_sheet_cells), "cell range");
}

// The rectangle spanned by `area` and one more position.
CellArea widened(const std::optional<CellArea>& area, CellPosition at) noexcept {
    // With no area yet, the position becomes a one-cell area; starting from (0, 0) instead would
    // stretch every result to the sheet's corner. After that the area only grows: (2, 3) to (4, 5)
    // widened by (1, 6) becomes (1, 3) to (4, 6).
    if (!area) return CellArea{at, at};
    return CellArea{{std::min(area->start.row, at.row), std::min(area->start.column, at.column)},
                    {std::max(area->end.row, at.row), std::max(area->end.column, at.column)}};
}

// The fewest stream bytes that give a cell: a MulRk item.  A sheet of n
// bytes holds at most n / 6 + 1 cells, which bounds what a Dimensions
// claim may reserve.
constexpr std::size_t min_cell_bytes = 6;

// Reads eight bytes with no length check; the caller must have checked the body.
double f64_at(const std::uint8_t* p) noexcept { return std::bit_cast<double>(le64(p)); }

std::optional<SerialDateKind> date_kind(std::uint16_t xf, const NumberRule& rule) noexcept {
    // A cell whose xf has no entry in the table is treated as a plain number, not as an error.
    if (xf >= rule.formats.size()) return std::nullopt;
    switch (rule.formats[xf]) {
        case NumberFormatKind::DateTime: return SerialDateKind::DateTime;
        case NumberFormatKind::TimeDelta: return SerialDateKind::TimeDelta;
        case NumberFormatKind::Other: break;
    }
    return std::nullopt;
}

// The cell of a Number, RK or LabelSst record whose body has been checked to
// hold its fields.
PositionedCell<CellData> number_record_cell(const std::uint8_t* p, const NumberRule& rule) noexcept {
    // The fields are row at 0, column at 2, xf at 4 and the double at 6, which is why callers
    // demand 14 bytes.
    return {number_cell(f64_at(p + 6), le16(p + 4), rule), le16(p), le16(p + 2)};
}
PositionedCell<CellData> rk_record_cell(const std::uint8_t* p, const NumberRule& rule) noexcept {
    // The same layout as a Number record, but with a four-byte RK value at 6, so 10 bytes are
    // enough.
    return {rk_cell(le32(p + 6), le16(p + 4), rule), le16(p), le16(p + 2)};
}
std::optional<PositionedCell<CellData>> labelsst_record_cell(const std::uint8_t* p, const SharedStrings& strings) {
    const std::uint32_t isst = le32(p + 6);
    // An index past the shared-string table gives no cell instead of failing, so one bad reference
    // does not cost the rest of the sheet.
    if (isst >= strings.size()) return std::nullopt;
    return PositionedCell<CellData>{CellData::table_text(strings[isst], isst), le16(p), le16(p + 2)};
}

// The cells of a MulRk record, handed to `add` left to right.
template <class Add>
Result<void, XlsReadError> read_mulrk(Bytes body, const NumberRule& rule, Add&& add) {
    // The body is the row, the first column, then one six-byte item per cell (xf, then RK value),
    // and the last column in its final two bytes.
    if (body.size() < 6) return fail(too_short(6, body.size(), "rk"));
    const std::uint16_t row = le16(body.data());
    const std::uint16_t first = le16(body.data() + 2);
    const std::uint16_t last = le16(body.data() + body.size() - 2);
    // The count is cut to 16 bits, so a last column before the first shows up as a huge count:
    // first 5 and last 3 give 65535, whose expected size no record body can reach. Columns 2 to 4
    // give 3 items and 6 + 18 = 24 bytes.
    const auto count = static_cast<std::uint16_t>(last - first + 1);
    const std::size_t expected = 6 + 6 * std::size_t{count};
    // The exact match is what keeps the loop below inside the body, since it reads the items
    // without further checks.
    if (body.size() != expected) return fail(too_short(expected, body.size(), "rk"));
    const std::uint8_t* p = body.data() + 4;
    for (std::uint32_t i = 0; i < count; ++i, p += 6)
        add(PositionedCell<CellData>{rk_cell(le32(p + 2), le16(p), rule), row, std::uint32_t{first} + i});
    return platform::ok;
}

}  // namespace

// ---- numbers ----------------------------------------------------------------------

CellData number_cell(double value, std::uint16_t xf, const NumberRule& rule) noexcept {
    // The serial number is kept as it stands, along with the workbook's 1904 flag; nothing is
    // converted to a calendar date here.
    if (const auto kind = date_kind(xf, rule)) return CellData::serial_date({value, *kind, rule.is_1904});
    return CellData::floating(value);
}

CellData integer_cell(std::int64_t value, std::uint16_t xf, const NumberRule& rule) noexcept {
    // A whole number under a date format becomes a double like any other serial date; only without
    // one does the cell stay an integer.
    if (const auto kind = date_kind(xf, rule))
        return CellData::serial_date({static_cast<double>(value), *kind, rule.is_1904});
    return CellData::integer(value);
}

// Unpacks the 32-bit RK form: bit 0 asks for a division by 100, bit 1 tells a 30-bit signed
// integer from a shortened double.
RkNumber decode_rk_number(std::uint32_t rk) noexcept {
    const bool div100 = (rk & 1) != 0;
    if (rk & 2) {
        // The shift is done on the signed value so that the sign survives: 0xFFFFFFFE gives -1.
        const std::int32_t i = static_cast<std::int32_t>(rk) >> 2;
        if (!div100) return {true, i, 0.0};
        // An integer stays one only if the division leaves no remainder: 4803 holds 1200 with both
        // flags set and gives the integer 12, while 4939 holds 1234 and gives 12.34.
        if (i % 100 != 0) return {false, 0, i / 100.0};
        return {true, i / 100, 0.0};
    }
    // The upper 30 bits are the top of a double whose other 34 bits are zero: 0x3FF00000 gives
    // 1.0, and 0x3FF00001 gives 0.01.
    const double d = std::bit_cast<double>(std::uint64_t{rk & 0xFFFFFFFCu} << 32);
    return {false, 0, div100 ? d / 100.0 : d};
}

CellData rk_cell(std::uint32_t rk, std::uint16_t xf, const NumberRule& rule) noexcept {
    const RkNumber n = decode_rk_number(rk);
    return n.is_integer ? integer_cell(n.integer, xf, rule) : number_cell(n.number, xf, rule);
}

// A code not listed here is an error, which the BoolErr and Formula parsers pass up, ending the
// sheet's read.
Result<CellErrorValue, XlsReadError> cell_error_from_code(std::uint8_t code) {
    switch (code) {
        case 0x00: return CellErrorValue::NullIntersection;
        case 0x07: return CellErrorValue::DivisionByZero;
        case 0x0F: return CellErrorValue::BadValue;
        case 0x17: return CellErrorValue::BadReference;
        case 0x1D: return CellErrorValue::BadName;
        case 0x24: return CellErrorValue::BadNumber;
        case 0x2A: return CellErrorValue::NotAvailable;
        case 0x2B: return CellErrorValue::GettingData;
        default: return fail(XlsReadError::Unrecognized{"error", code});
    }
}

// ---- cell records -----------------------------------------------------------------

Result<PositionedCell<CellData>, XlsReadError> parse_number_record(Bytes body, const NumberRule& rule) {
    if (body.size() < 14) return fail(too_short(14, body.size(), "number"));
    return number_record_cell(body.data(), rule);
}

Result<PositionedCell<CellData>, XlsReadError> parse_rk_record(Bytes body, const NumberRule& rule) {
    if (body.size() < 10) return fail(too_short(10, body.size(), "rk"));
    return rk_record_cell(body.data(), rule);
}

Result<std::vector<PositionedCell<CellData>>, XlsReadError> parse_mulrk_record(Bytes body, const NumberRule& rule) {
    std::vector<PositionedCell<CellData>> cells;
    LV_TRY_VOID(read_mulrk(body, rule, [&](PositionedCell<CellData>&& c) { cells.push_back(std::move(c)); }));
    return cells;
}

Result<PositionedCell<CellData>, XlsReadError> parse_boolerr_record(Bytes body) {
    if (body.size() < 8) return fail(too_short(8, body.size(), "BoolErr"));
    // Byte 7 decides how byte 6 is read: 0x07 is true when the flag is 0 and DivisionByZero when
    // it is 1.
    const std::uint8_t value = body[6];
    const std::uint8_t is_error = body[7];
    CellData cell;
    if (is_error == 0)
        cell = CellData::boolean(value != 0);
    else if (is_error == 1)
        cell = CellData::error(LV_TRY(cell_error_from_code(value)));
    else
        return fail(XlsReadError::Unrecognized{"fError", is_error});
    return PositionedCell<CellData>{std::move(cell), le16(body.data()), le16(body.data() + 2)};
}

Result<PositionedCell<CellData>, XlsReadError> parse_label_record(Bytes body, platform::TextEncoding encoding,
                                                                  BiffVersion version) {
    // The six bytes before the string are row, column and xf; the xf is not read, as a number
    // format has no bearing on a text cell.
    if (body.size() < 6) return fail(too_short(6, body.size(), "label"));
    std::string text;
    LV_TRY_VOID(read_biff_string(body.subspan(6), encoding, version, text));
    return PositionedCell<CellData>{CellData::text(text), le16(body.data()), le16(body.data() + 2)};
}

Result<std::optional<PositionedCell<CellData>>, XlsReadError> parse_labelsst_record(Bytes body,
                                                                                    const SharedStrings& strings) {
    if (body.size() < 10) return fail(too_short(10, body.size(), "label sst"));
    return labelsst_record_cell(body.data(), strings);
}

Result<std::optional<CellData>, XlsReadError> parse_formula_result(std::span<const std::uint8_t, 8> result,
                                                                   std::uint16_t xf, const NumberRule& rule) {
    // Unless the last two bytes are both 0xFF, all eight are a double. A double with those bytes
    // set is a NaN, so no ordinary number is mistaken for a tagged result.
    if (result[6] != 0xFF || result[7] != 0xFF) return std::optional<CellData>(number_cell(f64_at(result.data()), xf, rule));
    switch (result[0]) {
        // Tag 0 is a text result, held not here but in a String record that follows; returning no
        // cell leaves it to SheetPass::handle to add one. Tag 3 is an empty text and gives its
        // cell at once.
        case 0: return std::optional<CellData>();
        case 1: return std::optional<CellData>(CellData::boolean(result[2] != 0));
        case 2: return std::optional<CellData>(CellData::error(LV_TRY(cell_error_from_code(result[2]))));
        case 3: return std::optional<CellData>(CellData::text(SharedString()));
        default: return fail(XlsReadError::Unrecognized{"error", result[0]});
    }
}

Result<std::optional<CellArea>, XlsReadError> parse_dimensions_record(Bytes body) {
    std::uint32_t first_row = 0, row_after = 0;
    std::uint16_t first_column = 0, column_after = 0;
    // The body size alone tells the layouts apart: 10 bytes hold 16-bit rows, 14 or 16 bytes hold
    // 32-bit rows, which moves the columns from offset 4 to offset 8.
    if (body.size() == 10) {
        first_row = le16(body.data());
        row_after = le16(body.data() + 2);
        first_column = le16(body.data() + 4);
        column_after = le16(body.data() + 6);
    } else if (body.size() == 14 || body.size() == 16) {
        first_row = le32(body.data());
        row_after = le32(body.data() + 4);
        first_column = le16(body.data() + 8);
        column_after = le16(body.data() + 10);
    } else {
        return fail(too_short(14, body.size(), "dimensions"));
    }
    // The second row and column are one past the last, so 0 to 10 by 0 to 3 ends at (9, 2). An
    // empty or reversed claim counts as none, which also keeps the subtractions below from going
    // under zero.
    if (row_after <= first_row || column_after <= first_column) return std::optional<CellArea>();
    return std::optional<CellArea>(
        CellArea{{first_row, first_column}, {row_after - 1, static_cast<std::uint32_t>(column_after - 1)}});
}

Result<void, XlsReadError> parse_mergecells_record(Bytes body, std::vector<CellArea>& out) {
    if (body.size() < 2) return fail(too_short(2, body.size(), "MergeCells"));
    const std::size_t count = le16(body.data());
    // Checked before the first push, so a body that is too short adds nothing to `out`. Bytes
    // beyond the counted regions are ignored.
    if (body.size() - 2 < 8 * count) return fail(too_short(2 + 8 * count, body.size(), "MergeCells"));
    const std::uint8_t* p = body.data() + 2;
    // Each region is stored as first row, last row, first column, last column, hence the crossed
    // offsets: 1, 3, 0, 2 becomes (1, 0) to (3, 2). Regions are appended, so several records add
    // up.
    for (std::size_t i = 0; i < count; ++i, p += 8)
        out.push_back(CellArea{{le16(p), le16(p + 4)}, {le16(p + 2), le16(p + 6)}});
    return platform::ok;
}

// Never reports failure: a formula that cannot be decoded gets a message as its text, so the
// cell's value and the rest of the sheet are still read.
std::string cell_formula_text(Bytes data, std::uint32_t row, std::uint32_t column, const XlsGlobals& globals) {
    const std::span<const Xti> xti = globals.xti ? std::span<const Xti>(*globals.xti) : std::span<const Xti>();
    auto text = decode_biff8_formula(data, globals.sheet_list, globals.names, xti, globals.encoding, globals.version);
    if (text) return std::move(text).value();
    if (platform::log_enabled(platform::LogLevel::Debug)) platform::log_debug(log_target, "{}", text.error().message());
    return platform::format("Unrecognised formula for cell ({}, {}): {}", row, column, text.error().debug_string());
}

Result<CellRange<SharedString>, XlsReadError> formula_range(const FormulaTexts& formulas) {
    if (!formulas.area) return CellRange<SharedString>();
    // Checked before the range is made, because two formulas far apart are enough to span a huge
    // area.
    if (area_of(*formulas.area) > max_sheet_cells) return fail(too_many_cells(area_of(*formulas.area)));
    auto range = sub_range(CellRange<SharedString>(), formulas.area->start, formulas.area->end);
    if (!range) return fail(range_error(range.error()));
    CellRange<SharedString>& r = range.value();
    // Cells are stored row by row: with a start of (2, 1) and a width of 3, cell (4, 2) lands at 2
    // * 3 + 1 = 7. The area must cover every listed cell, as SheetPass::formula ensures by
    // widening it. For a repeated position the later text wins.
    for (const PositionedCell<SharedString>& cell : formulas.cells)
        r.cells()[std::size_t{cell.row - r.start().row} * r.width() + (cell.column - r.start().column)] = cell.value;
    return std::move(range).value();
}

// ---- the sheet pass ---------------------------------------------------------------

XlsReadError range_error(const RangeError& error) {
    return too_short(static_cast<std::size_t>(error.requested_cells),
                     error.kind == RangeErrorKind::TooManyCells ? static_cast<std::size_t>(MAX_RANGE_CELLS) : 0,
                     "cell range");
}

namespace {

// Holds the state of one read and serves for a single run, since finish moves the results out. It
// keeps a reference to the globals, which must outlive it.
class SheetPass {
public:
    SheetPass(const XlsGlobals& g, std::size_t stream_bytes)
        : g_(g), rule_{g.formats, g.is_1904}, max_cells_(stream_bytes / min_cell_bytes + 1) {}

    // PERF NOTES: this loop meets every record of the sheet, a million for a
    // large one: records are read in place, and the usual cell records make
    // their cell straight into the range builder, without a Result between.
    Result<XlsSheet, XlsReadError> run(Bytes rest) {
        bool seen_own_bof = false;
        std::uint32_t depth = 0;
        BiffRecord r;
        std::string_view cut;
        for (;;) {
            const RecordRead got = read_biff_record(rest, r, cut);
            // Running out of bytes between records ends the sheet normally, even without an Eof;
            // only a record cut short is an error.
            if (got == RecordRead::End) break;
            if (got == RecordRead::Cut) return fail(XlsReadError::EoStream{cut});
            // Inside a nested substream only Bof and Eof count, so its cells never mix with the
            // sheet's own. Bof, Bof, Bof, Eof, Eof takes depth through 0, 1, 2, 1, 0, and the next
            // Eof ends the sheet.
            if (depth > 0) {
                if (r.type == record_type::bof) ++depth;
                else if (r.type == record_type::eof) --depth;
                continue;
            }
            if (r.type == record_type::eof) break;
            if (r.type == record_type::bof) {
                if (seen_own_bof) depth = 1;
                seen_own_bof = true;
                continue;
            }
            LV_TRY_VOID(handle(r));
        }
        return finish();
    }

private:
    void add(std::uint32_t row, std::uint32_t column, CellData&& value) {
        // The builder is made at the first cell so that a Dimensions record ahead of it can still
        // guide it; one that comes later has no effect on it. The box starts at that cell and
        // follows the actual cells, not the claim.
        if (!cells_) [[unlikely]] {
            cells_.emplace(dimensions_, max_cells_);
            box_ = CellArea{{row, column}, {row, column}};
        }
        box_.start.row = std::min(box_.start.row, row);
        box_.start.column = std::min(box_.start.column, column);
        box_.end.row = std::max(box_.end.row, row);
        box_.end.column = std::max(box_.end.column, column);
        cells_->add(row, column, std::move(value));
    }
    void add(PositionedCell<CellData>&& cell) { add(cell.row, cell.column, std::move(cell.value)); }

    Result<void, XlsReadError> handle(const BiffRecord& r) {
        const Bytes body = r.body;
        const std::uint8_t* p = body.data();
        switch (r.type) {
            // The three most frequent records, checked here and read without a
            // Result in between.
            case record_type::number:
                if (body.size() < 14) return fail(too_short(14, body.size(), "number"));
                add(number_record_cell(p, rule_));
                break;
            case record_type::rk:
                if (body.size() < 10) return fail(too_short(10, body.size(), "rk"));
                add(rk_record_cell(p, rule_));
                break;
            case record_type::labelsst:
                if (body.size() < 10) return fail(too_short(10, body.size(), "label sst"));
                if (auto cell = labelsst_record_cell(p, g_.strings)) add(std::move(*cell));
                break;
            case record_type::mulrk:
                LV_TRY_VOID(read_mulrk(body, rule_, [this](PositionedCell<CellData>&& c) { add(std::move(c)); }));
                break;
            case record_type::boolerr: add(LV_TRY(parse_boolerr_record(body))); break;
            case record_type::formula: return formula(body);
            case record_type::string: {
                text_.clear();
                LV_TRY_VOID(read_biff_string(body, g_.encoding, g_.version, text_));
                // A String record carries no position of its own, so its text goes to the cell of
                // the latest Formula record.
                add(last_formula_.row, last_formula_.column, CellData::text(arena_.make(text_)));
                break;
            }
            case record_type::label:
            case record_type::rstring: {
                if (body.size() < 6) return fail(too_short(6, body.size(), "label"));
                text_.clear();
                LV_TRY_VOID(read_biff_string(body.subspan(6), g_.encoding, g_.version, text_));
                add(le16(p), le16(p + 2), CellData::text(arena_.make(text_)));
                break;
            }
            case record_type::mergecells: LV_TRY_VOID(parse_mergecells_record(body, merged_)); break;
            case record_type::dimensions: {
                const std::optional<CellArea> area = LV_TRY(parse_dimensions_record(body));
                // An empty claim leaves this unset, so a later Dimensions record can still supply
                // the area.
                if (!dimensions_) dimensions_ = area;
                break;
            }
            default: break;
        }
        return platform::ok;
    }

    Result<void, XlsReadError> formula(Bytes body) {
        // The 20 bytes are the fixed part: row, column and xf, the eight-byte result at 6, and six
        // more bytes that are not read. The formula itself starts at 20.
        if (body.size() < 20) return fail(too_short(20, body.size(), "Formula"));
        const std::uint16_t row = le16(body.data());
        const std::uint16_t column = le16(body.data() + 2);
        auto cached = LV_TRY(parse_formula_result(body.subspan<6, 8>(), le16(body.data() + 4), rule_));
        if (cached) add(row, column, std::move(*cached));
        last_formula_ = {row, column};
        SharedString text = arena_.make(cell_formula_text(body.subspan(20), row, column, g_));
        // An empty text is the range's filler: while the records come in
        // cell order no earlier text can lie under it, so it need not be
        // kept (a sheet of shared formulas then keeps nothing).
        const CellPosition at{row, column};
        // The first formula has no predecessor to compare with. Once the order breaks the flag
        // stays false, and empty texts are kept from then on: if (5, 1) comes with a text and then
        // again with an empty one, the second must be stored to overwrite the first in
        // formula_range.
        if (formulas_in_order_ && formulas_.area)
            formulas_in_order_ = at.row > last_formula_cell_.row ||
                                 (at.row == last_formula_cell_.row && at.column > last_formula_cell_.column);
        last_formula_cell_ = at;
        if (!text.empty() || !formulas_in_order_) formulas_.cells.push_back({std::move(text), row, column});
        // Widened even when the empty text was dropped, so the formula range still covers that
        // cell.
        formulas_.area = widened(formulas_.area, at);
        return platform::ok;
    }

    Result<XlsSheet, XlsReadError> finish() {
        XlsSheet sheet;
        if (cells_) {
            // Tested before the builder lays out the range. Cells at (0, 0) and (65535, 255) span
            // exactly the limit; moving the second to column 256 is refused. A sheet without cells
            // skips this and keeps its default range.
            if (area_of(box_) > max_sheet_cells) return fail(too_many_cells(area_of(box_)));
            auto cells = std::move(*cells_).finish();
            if (!cells) return fail(range_error(cells.error()));
            sheet.cells = std::move(cells).value();
        }
        sheet.formulas = std::move(formulas_);
        sheet.merged = std::move(merged_);
        return sheet;
    }

    const XlsGlobals& g_;
    NumberRule rule_;
    // An upper bound on the cells the remaining bytes can give, handed to the builder with the
    // Dimensions claim: 600 bytes allow 101.
    std::uint64_t max_cells_;
    // The first claim of a Dimensions record before any cell.
    std::optional<CellArea> dimensions_;
    std::optional<RangeBuilder<CellData>> cells_;
    CellArea box_;  // of the cells added, once there is one
    FormulaTexts formulas_;
    bool formulas_in_order_ = true;
    // Used for the order test alone; last_formula_ is the one that places String results.
    CellPosition last_formula_cell_;
    std::vector<CellArea> merged_;
    CellPosition last_formula_;
    std::string text_;
    SharedStringArena arena_;
};

}  // namespace

Result<XlsSheet, XlsReadError> read_sheet(Bytes stream, std::uint32_t lbPlyPos, const XlsGlobals& globals) {
    // An offset equal to the stream's size passes and gives an empty sheet. The run reaches to the
    // end of the stream, not of the sheet, so the pass relies on the sheet's Eof to stop before
    // the next one.
    if (lbPlyPos > stream.size()) return fail(XlsReadError::EoStream{"sheet offset"});
    const Bytes rest = stream.subspan(lbPlyPos);
    return SheetPass(globals, rest.size()).run(rest);
}

}  // namespace lorvane::xls
