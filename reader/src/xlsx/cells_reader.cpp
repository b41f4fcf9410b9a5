#include "xlsx/cells_reader.hpp"

#include <cstring>

#include "core/attrs.hpp"
#include "core/text_utils.hpp"
#include "platform/numbers.hpp"
#include "xlsx/attr_scan.hpp"
#include "xlsx/cell_ref.hpp"
#include "xlsx/element_names.hpp"
#include "xlsx/shared_strings.hpp"

namespace lorvane::xlsx {

using platform::ok;

using platform::XmlEvent;
using platform::XmlEventKind;
using platform::XmlReader;

namespace {

// The cell types the reader tells apart, from the raw "t" value.
enum class CellType : std::uint8_t {
    Absent,        // no "t"
    Bool,          // "b"
    Error,         // "e"
    Number,        // "n"
    Shared,        // "s"
    InlineString,  // "inlineStr" or "is": the value is the "is" child
    String,        // "str"
    Date,          // "d"
    Unknown,       // anything else, the empty value included
};

CellType classify_type(std::optional<std::string_view> t) noexcept {
    if (!t) return CellType::Absent;
    const std::string_view v = *t;
    if (v.size() == 1) {
        switch (v[0]) {
            case 'b': return CellType::Bool;
            case 'e': return CellType::Error;
            case 'n': return CellType::Number;
            case 's': return CellType::Shared;
            case 'd': return CellType::Date;
            default: return CellType::Unknown;
        }
    }
    if (v == "str") return CellType::String;
    if (v == "inlineStr" || v == "is") return CellType::InlineString;
    return CellType::Unknown;
}

// Types whose "v" nearly always holds one plain text event (the first five
// of CellType): numbers, indexes, booleans and error literals are seldom
// escaped, so that raw text is converted in place when it is all there is.
bool takes_short_path(CellType type) noexcept {
    return type <= CellType::Shared;
}

// An index of digits only; `otherwise` for anything else (a sign, a blank,
// an empty text, a value beyond 64 bits).
std::uint64_t decimal_index_or(std::string_view text, std::uint64_t otherwise) noexcept {
    if (text.empty()) return otherwise;
    std::uint64_t v = 0;
    for (const char c : text) {
        const unsigned d = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
        if (d > 9 || v > (UINT64_MAX - d) / 10) return otherwise;
        v = v * 10 + d;
    }
    return v;
}

// A text that is no index stands for one past any table.
constexpr std::uint64_t no_index = UINT64_MAX;

// The text without the XML white space (space, tab, CR, LF) at either end,
// which XML Schema's number types allow around a number and pretty-printed
// parts put there.
std::string_view trim_xml_space(std::string_view text) noexcept {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The number-format kind of a cell; none when "s" points past the list (an
// "s" that is no index stands for format 0).
std::optional<NumberFormatKind> format_kind(std::span<const NumberFormatKind> formats,
                                            std::optional<std::string_view> s) noexcept {
    if (!s) return NumberFormatKind::Other;
    const std::uint64_t index = decimal_index_or(*s, 0);
    if (index < formats.size()) return formats[index];
    return std::nullopt;
}

// A decimal number by the float parse: by its quick road first when `quick`
// (see XlsxCellReader::quick_roads), otherwise by its general road alone.
inline bool parse_number(std::string_view text, double& out, bool quick) noexcept {
    if (quick && platform::parse_plain_decimal(text, out)) return true;
    auto r = platform::parse_float_general(text);
    if (!r) return false;
    out = r.value();
    return true;
}

CellDataRef number_value(double v, std::optional<NumberFormatKind> kind, bool is_1904) noexcept {
    if (kind == NumberFormatKind::DateTime)
        return CellDataRef::serial_date({v, SerialDateKind::DateTime, is_1904});
    if (kind == NumberFormatKind::TimeDelta)
        return CellDataRef::serial_date({v, SerialDateKind::TimeDelta, is_1904});
    return CellDataRef::floating(v);
}

bool equals_ascii_nocase(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != lower[i]) return false;
    }
    return true;
}

constexpr std::string_view missing_shared_string = "Cell string index not found in shared strings table";

// The conversion of convert_cell_text once "s" and "t" are classified; the
// cell reader calls it directly with what it read from the start tag.
Result<CellDataRef, XlsxReadError> convert_value(const SharedStrings& strings,
                                                 std::optional<NumberFormatKind> kind, bool is_1904,
                                                 std::string_view text, CellType type,
                                                 std::string_view raw_type, bool quick) {
    double number = 0;
    switch (type) {
        case CellType::Absent:
            if (text.empty()) return CellDataRef();
            if (parse_number(trim_xml_space(text), number, quick)) return number_value(number, kind, is_1904);
            return CellDataRef::text(text);
        case CellType::Number:
            if (text.empty()) return CellDataRef();
            if (parse_number(trim_xml_space(text), number, quick)) return number_value(number, kind, is_1904);
            return fail(platform::ParseFloatError{platform::FloatErrorKind::Invalid});
        case CellType::Shared: {
            if (text.empty()) return CellDataRef();
            // An index that is no number points at no string, like one
            // past the table (never silently at the first string).
            const std::uint64_t index = decimal_index_or(trim_xml_space(text), no_index);
            if (index < strings.size()) return CellDataRef::shared_text(strings[index]);
            return fail(XlsxReadError::Unexpected{missing_shared_string});
        }
        case CellType::Bool: {
            const std::string_view v = trim_white_space(text);
            if (v.empty()) return CellDataRef();
            if (v == "1" || equals_ascii_nocase(v, "true")) return CellDataRef::boolean(true);
            if (v == "0" || equals_ascii_nocase(v, "false")) return CellDataRef::boolean(false);
            return fail(XlsxReadError::Unrecognized{"boolean cell value", std::string(text)});
        }
        case CellType::Error: return CellDataRef::error(LV_TRY(parse_error_literal(text)));
        case CellType::String: return CellDataRef::text(decode_x_escapes(text).view());
        case CellType::Date: return CellDataRef::datetime_text(text);
        case CellType::InlineString:
        case CellType::Unknown: break;
    }
    return fail(XlsxReadError::UnknownCellType{std::string(raw_type)});
}

// The value convert_value gives for the usual successes of a "v" text of
// at least one byte, without a Result: false for anything else (another
// type, a failure, a text that is no number), which convert_value settles.
// PERF: most cells are one of these, and a Result<CellDataRef> carries a
// whole error value along.
inline bool quick_value(const SharedStrings& strings, std::optional<NumberFormatKind> kind, bool is_1904,
                        std::string_view text, CellType type, CellDataRef& out) noexcept {
    switch (type) {
        case CellType::Absent:
        case CellType::Number: {
            double number = 0;
            if (!parse_number(text, number, true)) return false;
            out = number_value(number, kind, is_1904);
            return true;
        }
        case CellType::Shared: {
            const std::uint64_t index = decimal_index_or(text, no_index);
            if (index >= strings.size()) return false;
            out = CellDataRef::shared_text(strings[index]);
            return true;
        }
        case CellType::Bool:
            if (text.size() != 1 || (text[0] != '0' && text[0] != '1')) return false;
            out = CellDataRef::boolean(text[0] == '1');
            return true;
        default: return false;
    }
}

// The raw values of the attributes "r", "s" and "t" of a cell's start tag.
struct CellTag {
    std::optional<std::string_view> ref, s, t;
};

// The quick road of a cell's start tag: its "r", "s" and "t" when the tag
// has the usual form, nothing but attributes named by one of those letters,
// each after one blank as name="value" (either quote), no blank before the
// tag's end.  False for anything else, which scan_cell_tag reads; it gives
// the same values on every form taken here (a repeated name replaces the
// earlier value, and the first three are all it reads).  PERF: one pass, no
// calls.
inline bool quick_cell_tag(std::string_view attrs, CellTag& tag) noexcept {
    const char* p = attrs.data();
    const char* const end = p + attrs.size();
    for (int seen = 0; seen < 3 && p != end; ++seen) {
        if (end - p < 5 || p[0] != ' ' || p[2] != '=' || (p[3] != '"' && p[3] != '\'')) return false;
        const char name = p[1];
        const char quote = p[3];
        const char* const value = p + 4;
        const char* q = value;
        while (q != end && *q != quote) ++q;
        if (q == end) return false;
        const std::string_view v(value, static_cast<std::size_t>(q - value));
        if (name == 'r') tag.ref = v;
        else if (name == 's') tag.s = v;
        else if (name == 't') tag.t = v;
        else return false;
        p = q + 1;
    }
    return true;
}

// The general road of a cell's start tag: every form next_attribute reads.
Result<bool, XlsxReadError> scan_cell_tag(std::string_view attrs, CellTag& tag) {
    static constexpr std::string_view names[] = {"r", "s", "t"};
    std::optional<std::string_view> values[3];
    LV_TRY_VOID(scan_attributes(attrs, names, values));
    tag = {values[0], values[1], values[2]};
    return true;
}

// The quick road of a row's start tag: the value of "r" when it is the
// first attribute, in the usual form (one blank, r="value", either quote);
// false for anything else, which find_attribute reads, giving the same
// value on every form taken here.
inline bool quick_row_reference(std::string_view attrs, std::string_view& value) noexcept {
    if (attrs.size() < 5 || attrs[0] != ' ' || attrs[1] != 'r' || attrs[2] != '=' ||
        (attrs[3] != '"' && attrs[3] != '\''))
        return false;
    const std::size_t close = attrs.find(attrs[3], 4);
    if (close == std::string_view::npos) return false;
    value = attrs.substr(4, close - 4);
    return true;
}

void note_start(XlsxCellReader& r, const XmlEvent& ev) noexcept {
    if (is_local_name(ev.name, "mergeCells")) r.saw_merge_cells = true;
}

// Skips the element whose start tag was just read, noting what it held.
Result<void, XlsxReadError> skip_element(XlsxCellReader& r, std::string_view name) {
    LV_TRY_VOID(r.xml.skip(name, [&r](const XmlEvent& ev) noexcept { note_start(r, ev); }));
    return ok;
}

// An inline string's text that its "t" element gives unchanged: no line
// end to normalise, no blank at either end to trim, no "_x" escape.
bool is_plain_inline_text(std::string_view text) noexcept {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    if (blank(text.front()) || blank(text.back())) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') return false;
        if (text[i] == '_' && i + 1 < text.size() && text[i + 1] == 'x') return false;
    }
    return true;
}

struct CellAttributes {
    std::optional<NumberFormatKind> kind;
    CellType type = CellType::Absent;
};

// The whole text of a "v" element, from the event `ev` (already read) to the
// element's end tag: text with its line ends normalised, character and
// entity references resolved, CDATA when `with_cdata`, and the text inside
// nested elements; converted once the end tag comes.
Result<CellDataRef, XlsxReadError> read_value_text(XlsxCellReader& r, const XmlEvent* ev,
                                                   std::string_view v_name, const CellAttributes& cell,
                                                   bool with_cdata) {
    for (;; ev = LV_TRY(r.xml.next())) {
        switch (ev->kind) {
            case XmlEventKind::Text: platform::append_text_content(ev->text, r.value_text); break;
            case XmlEventKind::CData:
                if (with_cdata) r.value_text.append(ev->text);
                break;
            case XmlEventKind::GeneralRef: LV_TRY_VOID(resolve_xml_entity(ev->name, r.value_text)); break;
            case XmlEventKind::Start: note_start(r, *ev); break;
            case XmlEventKind::End:
                if (ev->name == v_name)
                    return convert_value(*r.strings, cell.kind, r.is_1904, r.value_text, cell.type, r.type_text,
                                         r.quick_roads);
                break;
            case XmlEventKind::Eof: return fail(XlsxReadError::XmlEof{"v"});
            default: break;
        }
    }
}

// The value of a "v" element whose start tag was just read.
Result<CellDataRef, XlsxReadError> read_value(XlsxCellReader& r, std::string_view start_name,
                                              const CellAttributes& cell) {
    // The start tag's name is a view into the parser's buffer, which the
    // next event may move; the usual unprefixed name needs no copy.
    std::string_view v_name = "v";
    if (start_name != v_name) {
        r.value_name.assign(start_name);
        v_name = r.value_name;
    }
    if (cell.type == CellType::InlineString) {
        LV_TRY_VOID(skip_element(r, v_name));
        return CellDataRef();
    }
    r.value_text.clear();
    const XmlEvent* ev = LV_TRY(r.xml.next());
    if (!takes_short_path(cell.type)) return read_value_text(r, ev, v_name, cell, false);
    // Numbers, indexes, booleans and error literals: one text event, the
    // usual form, is converted as written; anything else is the whole text,
    // its CDATA included, as a value spelled with references or a CDATA
    // section means the same number.
    if (ev->is_end() && ev->name == v_name) return CellDataRef();
    if (ev->kind != XmlEventKind::Text) return read_value_text(r, ev, v_name, cell, true);
    r.value_text.assign(ev->text);  // the view dies with the next event
    ev = LV_TRY(r.xml.next());
    if (ev->is_end() && ev->name == v_name)
        return convert_value(*r.strings, cell.kind, r.is_1904, r.value_text, cell.type, r.type_text,
                             r.quick_roads);
    if (r.value_text.find('\r') != std::string::npos) {
        r.rich_scratch.swap(r.value_text);
        r.value_text.clear();
        platform::append_text_content(r.rich_scratch, r.value_text);
    }
    return read_value_text(r, ev, v_name, cell, true);
}

// The quick road of a cell's content.  PERF: nearly every cell is
// "<v>TEXT</v></c>" after its start tag, or "<is><t>TEXT</t></is></c>" for
// an inline string, taken here at once instead of as four or six events
// when the text's value is one of the usual ones (see quick_value; an
// inline string's text is then the string itself).  False, with nothing
// consumed, for anything else.
inline bool take_usual_content(XlsxCellReader& r, const CellAttributes& cell, CellDataRef& value) {
    std::string_view text;
    if (takes_short_path(cell.type))
        return r.xml.take_text_child("<v>", "</v></c>", text, [&](std::string_view t) noexcept {
            return quick_value(*r.strings, cell.kind, r.is_1904, t, cell.type, value);
        });
    if (cell.type == CellType::InlineString &&
        r.xml.take_text_child("<is><t>", "</t></is></c>", text, is_plain_inline_text)) {
        value = CellDataRef::text(r.texts.make(text));
        return true;
    }
    return false;
}

// The quick road of a whole cell, its name exactly "c" and its start tag
// read by quick_cell_tag: the cell read_cell gives, without its Results,
// when its reference is sound and its content is taken by
// take_usual_content.  False, with nothing consumed and nothing changed,
// for anything else.  PERF: kept apart from read_cell's frame.
inline bool take_usual_cell(XlsxCellReader& r, const CellTag& tag, PositionedCell<CellDataRef>& cell) {
    std::uint32_t row = r.row_index, column = r.col_index;
    if (tag.ref && detail::scan_reference<true>(*tag.ref, row, column).fault != detail::RefFault::None)
        return false;
    const CellAttributes attributes{format_kind(r.formats, tag.s), classify_type(tag.t)};
    if (!take_usual_content(r, attributes, cell.value)) return false;
    cell.row = row;
    cell.column = column;
    r.col_index = column + 1;
    return true;
}

// The general road of a cell whose start tag (name `name`, attributes
// `attrs`) was just read: every form, by events.  `tag` holds what
// quick_cell_tag read when `tag_read`, otherwise the tag is scanned here.
// The result is always true.  PERF: a Result<void> holds a whole error even
// on success and clears it each time, a Result<bool> does not.
Result<bool, XlsxReadError> read_cell(XlsxCellReader& r, std::string_view attrs, bool tag_read, CellTag& tag,
                                      PositionedCell<CellDataRef>& cell) {
    if (!tag_read) LV_TRY(scan_cell_tag(attrs, tag));
    cell.value = CellDataRef();
    if (tag.ref) {
        const detail::RefScan scan = detail::scan_reference<true>(*tag.ref, cell.row, cell.column);
        if (scan.fault != detail::RefFault::None) return fail(detail::reference_error(scan));
        r.col_index = cell.column;
    } else {
        cell.row = r.row_index;
        cell.column = r.col_index;
    }
    const CellAttributes attributes{format_kind(r.formats, tag.s), classify_type(tag.t)};
    if (attributes.type == CellType::Unknown) r.type_text.assign(*tag.t);
    // The start tag's views die with the next event.
    for (;;) {
        const XmlEvent& ev = *LV_TRY(r.xml.next());
        if (ev.kind == XmlEventKind::Start) {
            if (is_local_name(ev.name, "v")) {
                cell.value = LV_TRY(read_value(r, ev.name, attributes));
            } else if (is_local_name(ev.name, "f")) {
                LV_TRY_VOID(skip_element(r, ev.name));
                cell.value = CellDataRef();
            } else if (is_local_name(ev.name, "is")) {
                LV_TRY_VOID(read_rich_text(r.xml, ev.name, r.rich_scratch, &r.saw_merge_cells));
                cell.value = CellDataRef::text(r.texts.make(r.rich_scratch));
            } else {
                return fail(XlsxReadError::ExpectedNode{"v, f, or is"});
            }
        } else if (ev.kind == XmlEventKind::End) {
            if (is_local_name(ev.name, "c")) break;
        } else if (ev.kind == XmlEventKind::Eof) {
            return fail(XlsxReadError::XmlEof{"c"});
        }
    }
    ++r.col_index;
    return true;
}

}  // namespace

Result<XlsxCellReader, XlsxReadError> open_xlsx_cell_reader(platform::XmlReader xml,
                                                            const SharedStrings& strings,
                                                            std::span<const NumberFormatKind> formats,
                                                            bool is_1904) {
    CellArea dimensions;
    std::optional<std::string> root;
    bool saw_merge_cells = false;
    for (;;) {
        const XmlEvent& ev = *LV_TRY(xml.next());
        if (ev.kind == XmlEventKind::Start) {
            if (is_local_name(ev.name, "dimension")) {
                const auto ref = LV_TRY(find_attribute(ev.attrs, "ref"));
                if (!ref) return fail(XlsxReadError::ExpectedNode{"dimension"});
                dimensions = LV_TRY(parse_dimension_ref(*ref));
            } else if (is_local_name(ev.name, "sheetData")) {
                break;
            } else {
                if (!root) root.emplace(ev.local_name());
                if (is_local_name(ev.name, "mergeCells")) saw_merge_cells = true;
            }
        } else if (ev.kind == XmlEventKind::Eof) {
            if (!root) return fail(XlsxReadError::XmlEof{"worksheet"});
            return fail(XlsxReadError::ExpectedWorksheet{std::move(*root)});
        }
    }
    XlsxCellReader reader{std::move(xml), &strings, formats, dimensions, 0, 0, is_1904, saw_merge_cells,
                          true, {}, {}, {}, {}, {}};
    reader.value_text.reserve(64);
    return reader;
}

Result<bool, XlsxReadError> read_next_xlsx_cell(XlsxCellReader& r, PositionedCell<CellDataRef>& cell) {
    for (;;) {
        const XmlEvent& ev = *LV_TRY(r.xml.next());
        switch (ev.kind) {
            case XmlEventKind::Start:
                if (is_local_name(ev.name, "c")) {
                    // Each layer's quick road first, when taken; whatever it
                    // leaves goes its general road, once.
                    CellTag tag;
                    const bool tag_read = r.quick_roads && quick_cell_tag(ev.attrs, tag);
                    if (tag_read && ev.name.size() == 1 && take_usual_cell(r, tag, cell)) return true;
                    return read_cell(r, ev.attrs, tag_read, tag, cell);
                }
                if (is_local_name(ev.name, "row")) {
                    std::string_view ref;
                    if (r.quick_roads && quick_row_reference(ev.attrs, ref)) {
                        r.row_index = LV_TRY(parse_row_number(ref));
                    } else if (const auto found = LV_TRY(find_attribute(ev.attrs, "r"))) {
                        r.row_index = LV_TRY(parse_row_number(*found));
                    }
                } else {
                    note_start(r, ev);
                }
                break;
            case XmlEventKind::End:
                if (is_local_name(ev.name, "row")) {
                    ++r.row_index;
                    r.col_index = 0;
                } else if (is_local_name(ev.name, "sheetData")) {
                    return false;
                }
                break;
            case XmlEventKind::Eof: return fail(XlsxReadError::XmlEof{"sheetData"});
            default: break;
        }
    }
}

Result<std::optional<PositionedCell<CellDataRef>>, XlsxReadError> next_xlsx_cell(XlsxCellReader& r) {
    PositionedCell<CellDataRef> cell;
    if (!LV_TRY(read_next_xlsx_cell(r, cell))) return std::optional<PositionedCell<CellDataRef>>();
    return std::optional<PositionedCell<CellDataRef>>(std::move(cell));
}

Result<CellDataRef, XlsxReadError> convert_cell_text(const SharedStrings& strings,
                                                     std::span<const NumberFormatKind> formats,
                                                     bool is_1904, std::string_view text,
                                                     std::optional<std::string_view> s,
                                                     std::optional<std::string_view> t) {
    CellType type = classify_type(t);
    // "inlineStr" names no conversion of a "v" text.
    if (type == CellType::InlineString) type = CellType::Unknown;
    return convert_value(strings, format_kind(formats, s), is_1904, text, type, t.value_or(""), true);
}

Result<void, XlsxReadError> resolve_xml_entity(std::string_view name, std::string& text) {
    LV_TRY_VOID(platform::append_entity(name, text));
    return ok;
}

Result<CellErrorValue, XlsxReadError> parse_error_literal(std::string_view text) {
    static constexpr std::pair<std::string_view, CellErrorValue> literals[] = {
        {"#DIV/0!", CellErrorValue::DivisionByZero}, {"#N/A", CellErrorValue::NotAvailable},
        {"#NAME?", CellErrorValue::BadName},         {"#NULL!", CellErrorValue::NullIntersection},
        {"#NUM!", CellErrorValue::BadNumber},        {"#REF!", CellErrorValue::BadReference},
        {"#VALUE!", CellErrorValue::BadValue},
    };
    for (const auto& [literal, value] : literals)
        if (text == literal) return value;
    return fail(XlsxReadError::UnsupportedCellError{std::string(text)});
}

}  // namespace lorvane::xlsx
