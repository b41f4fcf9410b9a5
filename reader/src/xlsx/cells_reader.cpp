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

// Types whose "v" holds one plain text event (the first five of CellType):
// numbers, indexes, booleans and error literals are never escaped in
// practice, so their raw text is converted in place.
bool takes_short_path(CellType type) noexcept {
    return type <= CellType::Shared;
}

// An index of digits only; 0 for anything else (a sign, a blank, an empty
// text, a value beyond 64 bits).
std::uint64_t index_or_zero(std::string_view text) noexcept {
    if (text.empty()) return 0;
    std::uint64_t v = 0;
    for (const char c : text) {
        const unsigned d = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
        if (d > 9 || v > (UINT64_MAX - d) / 10) return 0;
        v = v * 10 + d;
    }
    return v;
}

// The number-format kind of a cell; none when "s" points past the list.
std::optional<NumberFormatKind> format_kind(std::span<const NumberFormatKind> formats,
                                            std::optional<std::string_view> s) noexcept {
    if (!s) return NumberFormatKind::Other;
    const std::uint64_t index = index_or_zero(*s);
    if (index < formats.size()) return formats[index];
    return std::nullopt;
}

// A decimal number by the float parse.  PERF: most cells hold short whole
// numbers, which are exact in a double and skip the general parser.
bool parse_number(std::string_view text, double& out) noexcept {
    if (text.size() <= 15) {
        std::uint64_t v = 0;
        std::size_t i = 0;
        for (; i < text.size(); ++i) {
            const unsigned d = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
            if (d > 9) break;
            v = v * 10 + d;
        }
        if (i == text.size() && i != 0) {
            out = static_cast<double>(v);
            return true;
        }
    }
    auto r = platform::parse_float(text);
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
                                                 std::string_view raw_type) {
    double number = 0;
    switch (type) {
        case CellType::Absent:
            if (text.empty()) return CellDataRef();
            if (parse_number(text, number)) return number_value(number, kind, is_1904);
            return CellDataRef::text(text);
        case CellType::Number:
            if (text.empty()) return CellDataRef();
            if (parse_number(text, number)) return number_value(number, kind, is_1904);
            return fail(platform::ParseFloatError{platform::FloatErrorKind::Invalid});
        case CellType::Shared: {
            if (text.empty()) return CellDataRef();
            const std::uint64_t index = index_or_zero(text);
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
            if (!parse_number(text, number)) return false;
            out = number_value(number, kind, is_1904);
            return true;
        }
        case CellType::Shared: {
            const std::uint64_t index = index_or_zero(text);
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

// One attribute of the usual form name="value" (no blanks around "=",
// either quote), taken without a call.  PERF: the cell loop reads three
// attributes a cell; anything else is left to next_attribute, which gives
// the same name, value and position on every form taken here.
inline bool quick_attribute(AttrScanner& scan, Attribute& out) noexcept {
    const char* const begin = scan.text.data();
    const char* const end = begin + scan.text.size();
    const char* p = begin + scan.position;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f')) ++p;
    const char* const name = p;
    while (p < end && *p != '=' && *p != ' ' && *p != '"' && *p != '\'' && *p != '\t' && *p != '\n' &&
           *p != '\r' && *p != '\f')
        ++p;
    if (p == name || p + 1 >= end || *p != '=' || (p[1] != '"' && p[1] != '\'')) return false;
    const char* const eq = p;
    const char* const value = p + 2;
    const void* close = std::memchr(value, p[1], static_cast<std::size_t>(end - value));
    if (!close) return false;
    const char* const q = static_cast<const char*>(close);
    out.name = std::string_view(name, static_cast<std::size_t>(eq - name));
    out.value = std::string_view(value, static_cast<std::size_t>(q - value));
    scan.position = static_cast<std::size_t>(q + 1 - begin);
    return true;
}

// The next attribute of a start tag, quick form first; false at the end.
inline Result<bool, XlsxReadError> next_cell_attribute(AttrScanner& scan, Attribute& out) {
    if (quick_attribute(scan, out)) return true;
    const std::string_view rest = scan.text.substr(std::min(scan.position, scan.text.size()));
    if (rest.find_first_not_of(" \t\n\r\f") == std::string_view::npos) {
        scan.position = scan.text.size();
        return false;
    }
    const auto a = LV_TRY(next_attribute(scan));
    if (!a) return false;
    out = *a;
    return true;
}

// The "r", "s" and "t" of a cell's start tag in the usual form: nothing
// but attributes named by one of those letters, each after one blank as
// name="value" (either quote), no blank before the tag's end.  False for
// anything else, for the general loop of read_cell, which gives the same
// values on every form taken here (a repeated name replaces the earlier
// value, and the first three are all it reads).  PERF: one pass, no calls.
inline bool quick_cell_attributes(std::string_view attrs, std::optional<std::string_view>& ref,
                                  std::optional<std::string_view>& s,
                                  std::optional<std::string_view>& t) noexcept {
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
        if (name == 'r') ref = v;
        else if (name == 's') s = v;
        else if (name == 't') t = v;
        else return false;
        p = q + 1;
    }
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

// After the first event inside a "v" (already consumed), skips to the end
// tag of that "v".
Result<void, XlsxReadError> skip_rest_of_value(XlsxCellReader& r, const XmlEvent& consumed,
                                               std::string_view v_name) {
    if (consumed.is_end() && consumed.name == v_name) return ok;
    if (consumed.is_start()) note_start(r, consumed);
    const bool nested_same = consumed.is_start() && consumed.name == v_name;
    if (nested_same) LV_TRY_VOID(skip_element(r, v_name));
    LV_TRY_VOID(skip_element(r, v_name));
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
    XmlReader& xml = r.xml;
    if (takes_short_path(cell.type)) {
        const XmlEvent& ev = *LV_TRY(xml.next());
        if (ev.kind == XmlEventKind::Text) {
            CellDataRef value =
                LV_TRY(convert_value(*r.strings, cell.kind, r.is_1904, ev.text, cell.type, r.type_text));
            const XmlEvent& after = *LV_TRY(xml.next());
            if (!(after.is_end() && after.name == v_name)) LV_TRY_VOID(skip_rest_of_value(r, after, v_name));
            return value;
        }
        if (ev.is_eof()) return fail(XlsxReadError::XmlEof{"v"});
        LV_TRY_VOID(skip_rest_of_value(r, ev, v_name));
        return CellDataRef();
    }
    if (cell.type == CellType::InlineString) {
        LV_TRY_VOID(skip_element(r, v_name));
        return CellDataRef();
    }
    r.value_text.clear();
    for (;;) {
        const XmlEvent& ev = *LV_TRY(xml.next());
        switch (ev.kind) {
            case XmlEventKind::Text: platform::append_text_content(ev.text, r.value_text); break;
            case XmlEventKind::GeneralRef: LV_TRY_VOID(resolve_xml_entity(ev.name, r.value_text)); break;
            case XmlEventKind::Start: note_start(r, ev); break;
            case XmlEventKind::End:
                if (ev.name == v_name)
                    return convert_value(*r.strings, cell.kind, r.is_1904, r.value_text, cell.type,
                                         r.type_text);
                break;
            case XmlEventKind::Eof: return fail(XlsxReadError::XmlEof{"v"});
            default: break;
        }
    }
}

// PERF: nearly every cell is "<v>TEXT</v></c>" after its start tag, or
// "<is><t>TEXT</t></is></c>" for an inline string, taken here at once
// instead of as four or six events when the text's value is one of the
// usual ones (see quick_value; an inline string's text is then the string
// itself).  False, with nothing consumed, for anything else.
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

// A "c" element whose start tag (attributes `attrs`, its name exactly "c")
// was just read, when both the tag and the content have the usual form:
// the cell read_cell gives, without its Results.  False, with nothing
// consumed and nothing changed, for anything else.  PERF: the whole road of
// the usual cell, kept apart from read_cell's frame.
inline bool read_usual_cell(XlsxCellReader& r, std::string_view attrs, PositionedCell<CellDataRef>& cell) {
    std::optional<std::string_view> ref, s, t;
    if (!quick_cell_attributes(attrs, ref, s, t)) return false;
    std::uint32_t row = r.row_index, column = r.col_index;
    if (ref && detail::scan_reference<true>(*ref, row, column).fault != detail::RefFault::None) return false;
    CellAttributes attributes;
    attributes.type = classify_type(t);
    attributes.kind = format_kind(r.formats, s);
    if (!take_usual_content(r, attributes, cell.value)) return false;
    cell.row = row;
    cell.column = column;
    r.col_index = column + 1;
    return true;
}

// One "c" element whose start tag (attributes `attrs`) was just read; the
// result is always true.  PERF: a Result<void> holds a whole error even on
// success and clears it each time, a Result<bool> does not.
Result<bool, XlsxReadError> read_cell(XlsxCellReader& r, std::string_view name, std::string_view attrs,
                                      PositionedCell<CellDataRef>& cell) {
    std::optional<std::string_view> ref, s, t;
    if (!quick_cell_attributes(attrs, ref, s, t)) {
        ref = s = t = std::nullopt;
        AttrScanner scan(attrs);
        Attribute a;
        for (int seen = 0; seen < 3 && LV_TRY(next_cell_attribute(scan, a));) {
            if (a.name.size() != 1) continue;
            if (a.name[0] == 'r') ref = a.value;
            else if (a.name[0] == 't') t = a.value;
            else if (a.name[0] == 's') s = a.value;
            else continue;
            ++seen;
        }
    }
    cell.value = CellDataRef();
    if (ref) {
        const detail::RefScan scan = detail::scan_reference<true>(*ref, cell.row, cell.column);
        if (scan.fault != detail::RefFault::None) return fail(detail::reference_error(scan));
        r.col_index = cell.column;
    } else {
        cell.row = r.row_index;
        cell.column = r.col_index;
    }
    CellAttributes attributes;
    attributes.type = classify_type(t);
    if (attributes.type == CellType::Unknown) r.type_text.assign(*t);
    attributes.kind = format_kind(r.formats, s);
    if (name.size() == 1 && take_usual_content(r, attributes, cell.value)) {
        ++r.col_index;
        return true;
    }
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
                          {}, {}, {}, {}, {}};
    reader.value_text.reserve(64);
    return reader;
}

Result<bool, XlsxReadError> read_next_xlsx_cell(XlsxCellReader& r, PositionedCell<CellDataRef>& cell) {
    for (;;) {
        const XmlEvent& ev = *LV_TRY(r.xml.next());
        switch (ev.kind) {
            case XmlEventKind::Start:
                if (is_local_name(ev.name, "c")) {
                    if (ev.name.size() == 1 && read_usual_cell(r, ev.attrs, cell)) return true;
                    return read_cell(r, ev.name, ev.attrs, cell);
                }
                if (is_local_name(ev.name, "row")) {
                    AttrScanner scan(ev.attrs);
                    Attribute a;
                    while (LV_TRY(next_cell_attribute(scan, a))) {
                        if (a.name != "r") continue;
                        r.row_index = LV_TRY(parse_row_number(a.value));
                        break;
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
    return convert_value(strings, format_kind(formats, s), is_1904, text, type, t.value_or(""));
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
