#include "ods/table.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "core/attrs.hpp"
#include "ods/xml_walk.hpp"
#include "platform/log.hpp"
#include "platform/numbers.hpp"

namespace lorvane::ods {

using platform::ok;
using platform::XmlEvent;
using platform::XmlEventKind;
using platform::XmlReader;

namespace {

constexpr std::string_view cell_name = "table:table-cell";
constexpr std::string_view covered_cell_name = "table:covered-table-cell";
constexpr std::string_view row_name = "table:table-row";

bool is_cell_name(std::string_view name) noexcept { return name == cell_name || name == covered_cell_name; }

struct TableReader {
    XmlReader& xml;
    TableContext& context;
    TableChannel<CellData> values;
    TableChannel<SharedString> formulas;
    std::uint32_t rows_so_far = 0;  // capped repeats: never past ODS_MAX_ROWS
    // The row being read.
    std::uint32_t cells_in_row = 0;  // stored cells, empty ones included
    std::uint64_t pending = 0;       // empty cells not stored yet
};

// Cells stored so far in the row may take `wanted` more: what the column
// limit allows, with the warning when that is fewer.
std::uint64_t allow_columns(const TableReader& r, std::uint64_t wanted) {
    const std::uint64_t allowed = r.cells_in_row < ODS_MAX_COLUMNS ? ODS_MAX_COLUMNS - r.cells_in_row : 0;
    if (wanted <= allowed) return wanted;
    if (r.context.quiet) {
        r.context.refused = true;
        return allowed;
    }
    platform::log_warn(log_target, "ods column repeat count capped ({} -> {}, max columns {})", wanted, allowed,
                       ODS_MAX_COLUMNS);
    return allowed;
}

// The blanks of a "text:s" element (its "text:c", one when absent), within
// what is left of the content part's budget.
Result<void, OdsReadError> append_blanks(TableReader& r, std::string_view attrs) {
    std::int32_t count = 1;
    if (const auto c = LV_TRY(find_attribute(attrs, "text:c"))) {
        const std::string_view text = LV_TRY(platform::unescape(*c, r.context.scratch));
        count = LV_TRY(platform::parse_i32(text));
    }
    if (count <= 0) return ok;
    const std::uint64_t wanted = static_cast<std::uint64_t>(count);
    const std::uint64_t n = std::min(wanted, r.context.blanks_left);
    if (n < wanted && r.context.quiet)
        r.context.refused = true;
    else if (n < wanted)
        platform::log_warn(log_target, "ods space count capped ({} -> {}, max blanks {})", wanted, n,
                           ODS_MAX_SPACE_BLANKS);
    r.context.blanks_left -= n;
    r.context.text.append(static_cast<std::size_t>(n), ' ');
    return ok;
}

// After the start of an "office:annotation" inside a cell's text: its
// events up to its end, none of whose text reaches the cell.
Result<void, OdsReadError> skip_annotation(XmlReader& xml) {
    platform::XmlWalk annotation(xml, platform::RawNameEnd("office:annotation"));
    while (LV_TRY(annotation.next_start())) {
    }
    if (annotation.at_eof()) return fail(OdsReadError::ExpectedNodeEof{cell_name});
    return ok;
}

// Either cell element's end tag ends a cell's text.
struct CellEnd {
    bool operator()(std::string_view name) const noexcept { return is_cell_name(name); }
};

bool has_no_cr(std::string_view text) noexcept { return std::memchr(text.data(), '\r', text.size()) == nullptr; }

// The displayed text of a cell whose start tag was the last event: its
// paragraphs joined by line feeds, up to and including the cell's end.
Result<CellData, OdsReadError> read_cell_text(TableReader& r, bool covered) {
    // PERF: the usual string cell is one paragraph of plain text.
    std::string_view plain;
    if (!covered && r.xml.take_text_child("<text:p>", "</text:p></table:table-cell>", plain, has_no_cr))
        return CellData::text(r.context.texts.make(plain));
    std::string& text = r.context.text;
    text.clear();
    bool first_paragraph = true;
    // Elements open inside the cell: white space right inside the cell is
    // the indentation of its paragraphs, not text.
    std::size_t depth = 0;
    platform::XmlWalk<CellEnd> cell(r.xml, CellEnd{});
    while (const XmlEvent* event = LV_TRY(cell.next())) {
        const XmlEvent& ev = *event;
        switch (ev.kind) {
            case XmlEventKind::Start:
                ++depth;
                if (ev.name == "text:p") {
                    if (!first_paragraph) text.push_back('\n');
                    first_paragraph = false;
                } else if (ev.name == "text:s") {
                    LV_TRY_VOID(append_blanks(r, ev.attrs));
                } else if (ev.name == "text:tab") {
                    text.push_back('\t');
                } else if (ev.name == "text:line-break") {
                    text.push_back('\n');
                } else if (ev.name == "office:annotation") {
                    LV_TRY_VOID(skip_annotation(r.xml));
                    --depth;
                }
                break;
            case XmlEventKind::Text:
                if (depth != 0 || !is_white_space_text(ev)) platform::append_text_content(ev.text, text);
                break;
            case XmlEventKind::GeneralRef: LV_TRY_VOID(platform::append_entity(ev.name, text)); break;
            case XmlEventKind::End:
                if (depth != 0) --depth;
                break;
            default: break;
        }
    }
    if (cell.at_eof()) return fail(OdsReadError::ExpectedNodeEof{cell_name});
    return CellData::text(r.context.texts.make(text));
}

// What a cell's start tag says.
struct CellAttributes {
    CellData value;
    std::uint64_t repeat = 1;
    bool taken = false;               // a value attribute has set the value
    bool is_string = false;           // office:value-type "string"
    bool is_error = false;            // calcext:value-type "error"
    bool empty_string_value = false;  // the value is an empty office:string-value
};

// Reads the attributes of a cell in one pass, with the outcome of two: the
// first "table:number-columns-repeated" (its raw value), then every
// attribute in tag order for the value and the formula.  So a malformed tag
// before the repeat fails as such, a bad repeat goes before a bad value, and
// a bad value before a malformed tag after it.
Result<bool, OdsReadError> read_cell_attributes(TableReader& r, std::string_view attrs, CellAttributes& cell) {
    std::optional<std::string_view> repeat;
    std::optional<OdsReadError> value_failure;  // ends the value walk
    std::string& formula = r.context.formula;
    formula.clear();
    AttrScanner scan(attrs);
    Attribute a;
    for (;;) {
        auto more = next_attr(scan, a);
        if (!more) {
            if (repeat) LV_TRY(platform::parse_u64(*repeat));
            if (repeat && value_failure) return fail(std::move(*value_failure));
            return fail(std::move(more).error());
        }
        if (!more.value()) break;
        const std::string_view name = a.name;
        const std::string_view raw = a.value;
        if (name.size() == 29 && name == "table:number-columns-repeated") {
            if (!repeat) repeat = raw;
            continue;
        }
        if (value_failure || name.size() < 12) continue;
        if (name == "office:value") {
            if (cell.taken) continue;
            auto v = platform::parse_float(raw);
            if (!v) {
                value_failure.emplace(v.error());
                continue;
            }
            cell.value = CellData::floating(v.value());
            cell.taken = true;
        } else if (name == "office:value-type") {
            if (!cell.taken) cell.is_string = raw == "string";
        } else if (name == "calcext:value-type") {
            cell.is_error = raw == "error";
        } else if (name == "table:formula") {
            formula.clear();
            if (auto u = platform::unescape_into(raw, formula); !u) value_failure.emplace(u.error());
        } else if (name == "office:string-value" || name == "office:date-value" || name == "office:time-value") {
            if (cell.taken) continue;
            auto text = platform::unescape(raw, r.context.scratch);
            if (!text) {
                value_failure.emplace(text.error());
                continue;
            }
            SharedString s = r.context.texts.make(text.value());
            if (name[7] == 's') {
                cell.empty_string_value = s.empty();
                cell.value = CellData::text(std::move(s));
            } else if (name[7] == 'd') {
                cell.value = CellData::datetime_text(std::move(s));
            } else {
                cell.value = CellData::duration_text(std::move(s));
            }
            cell.taken = true;
        } else if (name == "office:boolean-value") {
            if (cell.taken) continue;
            cell.value = CellData::boolean(raw == "TRUE" || raw == "true");
            cell.taken = true;
        }
    }
    if (repeat) cell.repeat = LV_TRY(platform::parse_u64(*repeat));
    if (value_failure) return fail(std::move(*value_failure));
    return true;
}

// One cell element whose start tag was the last event, up to its end.
Result<bool, OdsReadError> read_cell(TableReader& r, const XmlEvent& start) {
    const bool covered = start.name.size() == covered_cell_name.size();
    CellAttributes cell;
    LV_TRY(read_cell_attributes(r, start.attrs, cell));
    const bool text_path = (!cell.taken && cell.is_string) || (cell.empty_string_value && cell.is_error);
    if (text_path) cell.value = LV_TRY(read_cell_text(r, covered));

    if (r.pending != 0) {
        // Empty cells followed by another cell are stored: only the gap
        // they leave matters here.
        r.cells_in_row += static_cast<std::uint32_t>(allow_columns(r, r.pending));
        r.pending = 0;
    }
    const auto repeat = static_cast<std::uint32_t>(allow_columns(r, cell.repeat));
    const bool has_formula = !r.context.formula.empty();
    if (cell.value.is_empty() && !has_formula) {
        r.pending = repeat;
    } else if (repeat != 0) {
        if (has_formula) r.formulas.add(r.cells_in_row, repeat, r.context.texts.make(r.context.formula));
        if (!cell.value.is_empty()) r.values.add(r.cells_in_row, repeat, std::move(cell.value));
        r.cells_in_row += repeat;
    }

    if (!text_path) {
        // PERF: the content of the usual value cell is one paragraph.
        std::string_view shown;
        if (covered || !r.xml.take_text_child("<text:p>", "</text:p></table:table-cell>", shown))
            LV_TRY_VOID(r.xml.skip(covered ? covered_cell_name : cell_name));
    }
    return true;
}

// One row element whose start tag (attributes `attrs`) was the last event,
// up to its end.
Result<bool, OdsReadError> read_row(TableReader& r, std::string_view attrs) {
    std::uint64_t repeat = 1;
    if (const auto raw = LV_TRY(find_attribute(attrs, "table:number-rows-repeated"))) {
        const std::string_view text = LV_TRY(platform::unescape(*raw, r.context.scratch));
        repeat = LV_TRY(platform::parse_u64(text));
    }
    const std::uint32_t allowed = ODS_MAX_ROWS - r.rows_so_far;
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(repeat, allowed));
    if (count < repeat && r.context.quiet)
        r.context.refused = true;
    else if (count < repeat)
        platform::log_warn(log_target, "ods row repeat count capped ({} -> {}, max rows {})", repeat, count,
                           ODS_MAX_ROWS);
    r.rows_so_far += count;
    r.values.begin_row(count);
    r.formulas.begin_row(count);
    r.cells_in_row = 0;
    r.pending = 0;
    platform::XmlWalk row(r.xml, platform::RawNameEnd(row_name));
    while (const XmlEvent* ev = LV_TRY(row.next())) {
        if (ev->kind == XmlEventKind::Start && is_cell_name(ev->name)) {
            LV_TRY(read_cell(r, *ev));
        } else if (!is_white_space_text(*ev)) {
            return fail(unexpected_node("table-cell", *ev));
        }
    }
    if (row.at_eof()) return fail(unexpected_node("table-cell", XmlEvent{}));
    // The copies of a last empty cell are never stored.
    r.values.end_row();
    r.formulas.end_row();
    return true;
}

}  // namespace

Result<OdsSheet, OdsReadError> read_ods_table(XmlReader& xml, TableContext& context) {
    TableReader r{xml, context, {}, {}};
    // Everything but rows is passed over: column definitions, row groups and
    // header rows (whose rows are read in order), shapes, forms, the table's
    // own named expressions, text.
    platform::XmlWalk table(xml, platform::RawNameEnd("table:table"));
    while (const XmlEvent* ev = LV_TRY(table.next_start()))
        if (ev->name == row_name) LV_TRY(read_row(r, ev->attrs));
    if (table.at_eof()) return fail(OdsReadError::ExpectedNodeEof{"table:table"});
    LV_TRY_VOID(r.values.check());
    LV_TRY_VOID(r.formulas.check());
    return OdsSheet{std::move(r.values), std::move(r.formulas)};
}

OdsRowRun read_ods_row_run(XmlReader& xml, TableContext& context, std::uint64_t end_offset) {
    TableReader r{xml, context, {}, {}};
    OdsRowRun out;
    // The events read_ods_table meets, read as it reads them.
    for (;;) {
        auto got = xml.next();
        if (!got) break;
        const XmlEvent& ev = *got.value();
        if (ev.kind == XmlEventKind::Start) {
            if (ev.name == row_name) {
                if (!read_row(r, ev.attrs)) break;
            } else if (ev.name == "table:table") {
                break;
            }
        } else if (ev.kind == XmlEventKind::End && ev.name == "table:table") {
            out.end = OdsRowRun::End::Table;
            out.stop = xml.position();
            break;
        } else if (ev.kind == XmlEventKind::Eof) {
            if (xml.position() == end_offset) out.end = OdsRowRun::End::Bytes;
            break;
        }
    }
    if (context.refused) out.end = OdsRowRun::End::Other;
    out.values = std::move(r.values);
    out.formulas = std::move(r.formulas);
    out.rows = r.rows_so_far;
    out.blanks = ODS_MAX_SPACE_BLANKS - context.blanks_left;
    out.end_depth = xml.depth();
    out.least_depth = xml.least_depth();
    return out;
}

}  // namespace lorvane::ods
