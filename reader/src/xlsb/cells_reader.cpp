#include "xlsb/cells_reader.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "xlsb/fields.hpp"

namespace lorvane::xlsb {

namespace {

// The most rows a sheet has; a row header past it ends the sheet.
constexpr std::uint32_t max_row_index = 0x100000;

enum class CellValueKind : std::uint8_t { None, Rk, Error, Bool, Real, Text, SharedText };

// How a cell record is laid out: a column field at 0 (none in the short
// forms 12 to 18 of the records 1 to 7, whose cell stands after the previous
// cell of its row), the 24-bit style index, then the value.
struct CellLayout {
    CellValueKind kind = CellValueKind::None;
    bool is_short = false;
    std::uint8_t value_at = 8;
    std::uint8_t min_size = 0;  // the fields read from the body
    std::string_view too_short;
};

constexpr std::array<CellLayout, 19> cell_layouts = {{
    {},  // 0: row header
    {CellValueKind::None, false, 8, 4, "BrtCellBlank record length"},
    {CellValueKind::Rk, false, 8, 12, "BrtCellRk record length"},
    {CellValueKind::Error, false, 8, 9, "BrtCellError record length"},
    {CellValueKind::Bool, false, 8, 9, "BrtCellBool record length"},
    {CellValueKind::Real, false, 8, 16, "BrtCellReal record length"},
    {CellValueKind::Text, false, 8, 8, "BrtCellSt record length"},
    {CellValueKind::SharedText, false, 8, 12, "BrtCellIsst record length"},
    {CellValueKind::Text, false, 8, 8, "BrtFmlaString record length"},
    {CellValueKind::Real, false, 8, 16, "BrtFmlaNum record length"},
    {CellValueKind::Bool, false, 8, 9, "BrtFmlaBool record length"},
    {CellValueKind::None, false, 8, 4, "BrtFmlaError record length"},
    {CellValueKind::None, true, 4, 0, "BrtShortBlank record length"},
    {CellValueKind::Rk, true, 4, 8, "BrtShortRk record length"},
    {CellValueKind::Error, true, 4, 5, "BrtShortError record length"},
    {CellValueKind::Bool, true, 4, 5, "BrtShortBool record length"},
    {CellValueKind::Real, true, 4, 12, "BrtShortReal record length"},
    {CellValueKind::Text, true, 4, 4, "BrtShortSt record length"},
    {CellValueKind::SharedText, true, 4, 8, "BrtShortIsst record length"},
}};

// A string cell with formatting runs: a flags byte before the text, the
// runs after it (not read).  Some writers store every string cell so.
constexpr CellLayout rich_string_layout{CellValueKind::Text, false, 9, 9, "BrtCellRString record length"};

const CellLayout* layout_of(std::uint16_t type) noexcept {
    if (type < cell_layouts.size()) return &cell_layouts[type];
    if (type == record::CellRString) return &rich_string_layout;
    return nullptr;
}

double f64_at(Body body, std::size_t offset) noexcept {
    return std::bit_cast<double>(platform::le64(body.data() + offset));
}

// A number whose cell format is a date or duration format becomes a serial
// date; a style index past the formats leaves it as it is.
CellDataRef with_date_rule(const XlsbCellReader& r, std::uint32_t style, double number, CellDataRef value) {
    if (style >= r.formats.size()) return value;
    const NumberFormatKind kind = r.formats[style];
    if (kind == NumberFormatKind::Other) return value;
    return CellDataRef::serial_date(ExcelSerialDate{
        number, kind == NumberFormatKind::TimeDelta ? SerialDateKind::TimeDelta : SerialDateKind::DateTime,
        r.is_1904});
}

// The value of a cell record whose body holds its fields.
Result<CellDataRef, XlsbReadError> cell_value(XlsbCellReader& r, const CellLayout& layout, Body body) {
    const std::size_t at = layout.is_short ? 0 : 4;
    const std::uint32_t style = body[at] | body[at + 1] << 8 | body[at + 2] << 16;
    const std::size_t v = layout.value_at;
    switch (layout.kind) {
        case CellValueKind::Rk: {
            const CellDataRef number = rk_number(u32_at(body, v));
            const double d = number.tag() == CellDataRefTag::Int ? static_cast<double>(number.as_int())
                                                                 : number.as_float();
            return with_date_rule(r, style, d, number);
        }
        case CellValueKind::Real: {
            const double d = f64_at(body, v);
            return with_date_rule(r, style, d, CellDataRef::floating(d));
        }
        case CellValueKind::Bool: return CellDataRef::boolean(body[v] != 0);
        case CellValueKind::Error: {
            const auto error = cell_error_of_code(body[v]);
            if (!error) return fail(XlsbReadError::UnsupportedCellError{body[v]});
            return CellDataRef::error(*error);
        }
        case CellValueKind::Text: {
            r.text.clear();
            LV_TRY_VOID(append_wide_string(body.subspan(v), r.text));
            return CellDataRef::text(r.texts.make(r.text));
        }
        case CellValueKind::SharedText: {
            const std::uint32_t index = u32_at(body, v);
            if (index >= r.strings->size())
                return fail(XlsbReadError::Unrecognized{"shared string index", std::to_string(index)});
            return CellDataRef::shared_text((*r.strings)[index]);
        }
        case CellValueKind::None: break;
    }
    return CellDataRef();
}

}  // namespace

CellDataRef rk_number(std::uint32_t rk) noexcept {
    const bool div100 = rk & 1;
    if (rk & 2) {
        const std::int64_t v = static_cast<std::int32_t>(rk) >> 2;
        if (div100) return CellDataRef::floating(static_cast<double>(v) / 100.0);
        return CellDataRef::integer(v);
    }
    double d = std::bit_cast<double>(std::uint64_t{rk & 0xFFFFFFFCu} << 32);
    if (div100) d /= 100.0;
    return CellDataRef::floating(d);
}

std::optional<CellErrorValue> cell_error_of_code(std::uint8_t code) noexcept {
    switch (code) {
        case 0x00: return CellErrorValue::NullIntersection;
        case 0x07: return CellErrorValue::DivisionByZero;
        case 0x0F: return CellErrorValue::BadValue;
        case 0x17: return CellErrorValue::BadReference;
        case 0x1D: return CellErrorValue::BadName;
        case 0x24: return CellErrorValue::BadNumber;
        case 0x2A: return CellErrorValue::NotAvailable;
        case 0x2B: return CellErrorValue::GettingData;
        default: return std::nullopt;
    }
}

Result<XlsbCellReader, XlsbReadError> open_xlsb_cell_reader(RecordReader part, const SharedStrings& strings,
                                                            std::span<const NumberFormatKind> formats,
                                                            bool is_1904) {
    XlsbCellReader r(std::move(part), strings, formats, is_1904);
    const Body dim = LV_TRY(next_record_view_skipping_blocks(r.reader, record::WsDim, ws_dim_skips, r.buffer));
    if (dim.size() < 16) return fail(record_too_short("BrtWsDim record length", dim.size()));
    r.dimensions = CellArea{{u32_at(dim, 0), u32_at(dim, 8)}, {u32_at(dim, 4), u32_at(dim, 12)}};
    LV_TRY_VOID(next_record_view_skipping_blocks(r.reader, record::BeginSheetData, sheet_data_skips, r.buffer));
    return r;
}

Result<bool, XlsbReadError> read_next_xlsb_cell(XlsbCellReader& r, PositionedCell<CellDataRef>& cell) {
    // Of a record that crosses the read buffer's end, only what this loop
    // reads is kept: all of a row header or a cell with a value, a blank
    // cell's column, nothing of any other record.
    const auto keep = [](std::uint16_t type) -> std::size_t {
        if (type == record::RowHdr) return SIZE_MAX;
        const CellLayout* layout = layout_of(type);
        if (!layout) return 0;
        return layout->kind == CellValueKind::None ? layout->min_size : SIZE_MAX;
    };
    RecordView rec;
    for (;;) {
        if (!r.reader.take_buffered(rec)) LV_TRY_VOID(r.reader.read_next(rec, r.buffer, keep));
        const Body body = rec.body;
        if (rec.type == record::RowHdr) {
            if (body.size() < 4) return fail(record_too_short("BrtRowHdr record length", body.size()));
            r.row = u32_at(body, 0);
            r.next_column = 0;
            if (r.row > max_row_index) return false;
            continue;
        }
        if (rec.type == record::EndSheetData) return false;
        const CellLayout* found = layout_of(rec.type);
        if (!found) continue;

        const CellLayout& layout = *found;
        if (body.size() < layout.min_size) {
            // Records whose value is not read are passed over whatever they
            // hold.
            if (layout.kind == CellValueKind::None) continue;
            return fail(record_too_short(layout.too_short, body.size()));
        }
        const std::uint32_t column = layout.is_short ? r.next_column : u32_at(body, 0);
        r.next_column = column + 1;
        if (layout.kind == CellValueKind::None) continue;
        cell.value = LV_TRY(cell_value(r, layout, body));
        cell.row = r.row;
        cell.column = column;
        return true;
    }
}

Result<std::optional<PositionedCell<CellDataRef>>, XlsbReadError> next_xlsb_cell(XlsbCellReader& reader) {
    PositionedCell<CellDataRef> cell;
    if (!LV_TRY(read_next_xlsb_cell(reader, cell))) return std::optional<PositionedCell<CellDataRef>>();
    return std::optional<PositionedCell<CellDataRef>>(std::move(cell));
}

}  // namespace lorvane::xlsb
