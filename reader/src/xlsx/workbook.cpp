/*
 * Turns the workbook part into the reader's sheet lists, date system and defined names. The
 * relationships are read first and handed to the XML pass, because a sheet element gives only a
 * relationship id, and its part name and kind come from the relationship behind that id. One walk
 * over the workbook element handles sheets, workbook properties and defined names in document
 * order. Folder and file are joined without a separator, so a folder that isn't empty must end in
 * a slash.
 */
#include "xlsx/workbook.hpp"

#include <string_view>
#include <utility>

#include "opc/part_names.hpp"
#include "opc/part_reader.hpp"
#include "platform/text_format.hpp"
#include "xlsx/attr_scan.hpp"
#include "xlsx/reader.hpp"

namespace lorvane::xlsx {

namespace {

using platform::XmlEvent;
using platform::XmlEventKind;
using platform::XmlReader;
using platform::XmlWalk;

// Matching is exact and an unknown state is an error, which ends the whole workbook parse; a sheet
// without the attribute never gets here and stays Visible.
Result<SheetVisibility, XlsxReadError> parse_sheet_state(std::string_view state) {
    if (state == "visible") return SheetVisibility::Visible;
    if (state == "hidden") return SheetVisibility::Hidden;
    if (state == "veryHidden") return SheetVisibility::VeryHidden;
    return fail(XlsxReadError::Unrecognized{"sheet:state", std::string(state)});
}

// The relationship id attribute: "id" or any prefixed form such as "r:id".
bool is_relationship_id_name(std::string_view name) {
    // The colon keeps "sheetId" from matching, since that attribute holds a number and not a
    // relationship id.
    return name == "id" || name.ends_with(":id");
}

Result<void, XlsxReadError> read_sheet(XlsxReader& reader, std::string_view attrs,
                                       const Relationships& relationships) {
    std::string name;
    std::string_view rel_id;
    SheetVisibility visible = SheetVisibility::Visible;
    AttrScanner scan(attrs);
    while (auto a = LV_TRY(next_attribute(scan))) {
        if (a->name == "name") {
            name.clear();
            LV_TRY_VOID(platform::unescape_into(a->value, name));
        } else if (a->name == "state") {
            visible = LV_TRY(parse_sheet_state(a->value));
        } else if (is_relationship_id_name(a->name)) {
            rel_id = a->value;
        }
    }
    const auto rel = relationships.find(rel_id);
    if (rel == relationships.end()) return fail(XlsxReadError::RelationshipNotFound{});
    const std::string_view target = rel->second.target;
    // With the folder "xl/", both "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" become
    // "xl/worksheets/sheet1.xml".
    std::string path = target.starts_with('/') ? std::string(target.substr(1))
                                               : platform::format("{}{}", reader.workbook_folder, target);

    // Only the segment after the last slash decides the kind, so types that differ just in their
    // prefix are treated alike.
    const std::string_view type = rel->second.rel_type;
    const std::size_t slash = type.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? type : type.substr(slash + 1);
    SheetKind kind;
    if (last == "worksheet") {
        kind = SheetKind::WorkSheet;
    } else if (last == "chartsheet") {
        kind = SheetKind::ChartSheet;
    } else if (last == "dialogsheet") {
        kind = SheetKind::DialogSheet;
    } else if (last == "xlMacrosheet" || last == "xlIntlMacrosheet") {
        // An Excel 4 macro sheet: its part holds cells as a worksheet does.
        kind = SheetKind::MacroSheet;
    } else {
        return fail(XlsxReadError::Unrecognized{"sheet:type", std::move(path)});
    }
    // Both lists grow together, chart and dialog sheets included, so an index means the same sheet
    // in each. The name is copied here and moved only in the next line; swapping the two would
    // store an empty name.
    reader.metadata.sheets.push_back(SheetInfo{name, kind, visible});
    reader.sheets.push_back(SheetPart{std::move(name), std::move(path)});
    return platform::ok;
}

// The defined name's text: its direct and nested text, references resolved,
// CDATA left out, not trimmed.
Result<void, XlsxReadError> read_defined_name(XmlReader& xml, std::string_view raw_name,
                                              std::string name, std::string& formula,
                                              std::vector<DefinedName>& names) {
    // An owned copy, because raw_name views the start event and the end tag is matched after
    // further events are read.
    const std::string closing(raw_name);
    formula.clear();
    XmlWalk content(xml, platform::RawNameEnd(closing));
    while (const XmlEvent* ev = LV_TRY(content.next())) {
        if (ev->kind == XmlEventKind::Text) platform::append_text_content(ev->text, formula);
        // "A1&amp;B1" arrives as text, reference, text, and is joined to "A1&B1".
        if (ev->kind == XmlEventKind::GeneralRef) LV_TRY_VOID(platform::append_entity(ev->name, formula));
    }
    if (content.at_eof()) return fail(XlsxReadError::XmlEof{"workbook"});
    // The formula is copied, not moved, so the caller's buffer can serve the next name.
    names.push_back(DefinedName{std::move(name), formula});
    return platform::ok;
}

}  // namespace

Result<Relationships, XlsxReadError> parse_workbook_rels(XlsxReader& reader) {
    const std::string part = platform::format("{}{}", reader.workbook_folder, reader.workbook_file);
    return LV_TRY(opc::read_relationships(reader.zip, opc::relationships_part_name(part), reader.part_names));
}

Result<void, XlsxReadError> parse_workbook_xml(XlsxReader& reader, const Relationships& relationships) {
    std::string part = platform::format("{}{}", reader.workbook_folder, reader.workbook_file);
    auto opened = LV_TRY(opc::open_part_reader(reader.zip, part, reader.part_names));
    // The part the package names as its workbook: without it there is no
    // workbook to open, not an empty one.
    if (!opened) return fail(XlsxReadError::FileNotFound{std::move(part)});
    XmlReader& xml = *opened;

    std::vector<DefinedName> defined_names;
    std::string formula;
    XmlWalk workbook(xml, "workbook");
    while (const XmlEvent* ev = LV_TRY(workbook.next_start())) {
        const std::string_view local = ev->local_name();
        if (local == "sheet") {
            LV_TRY_VOID(read_sheet(reader, ev->attrs, relationships));
        } else if (local == "workbookPr") {
            // Without the attribute the flag keeps its value; "0" or other text sets it to false.
            if (const auto v = LV_TRY(find_attribute(ev->attrs, "date1904")))
                reader.is_1904 = *v == "1" || *v == "true";
        } else if (local == "definedName") {
            if (const auto v = LV_TRY(find_attribute(ev->attrs, "name"))) {
                std::string name;
                LV_TRY_VOID(platform::unescape_into(*v, name));
                // The name is unescaped before this call, which advances the XML reader beyond the
                // event that holds it.
                LV_TRY_VOID(read_defined_name(xml, ev->name, std::move(name), formula, defined_names));
            }
        }
    }
    if (workbook.at_eof()) return fail(XlsxReadError::XmlEof{"workbook"});
    // Names are stored only once the walk has reached its end, whereas sheets read before a
    // failure are already in the reader.
    reader.metadata.names = std::move(defined_names);
    return platform::ok;
}

}  // namespace lorvane::xlsx
