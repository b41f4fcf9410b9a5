#include "xlsx/tables.hpp"

#include <optional>

#include "opc/part_names.hpp"
#include "opc/part_reader.hpp"
#include "platform/fault.hpp"
#include "platform/numbers.hpp"
#include "platform/text_format.hpp"
#include "platform/xml.hpp"
#include "xlsx/attr_scan.hpp"
#include "xlsx/cell_ref.hpp"
#include "xlsx/element_names.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/sheet_range.hpp"

namespace lorvane::xlsx {

using platform::ok;

using platform::XmlEvent;
using platform::XmlWalk;

namespace {

constexpr std::string_view table_relationship_type =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";

// The folder of a part name: before its last "/", empty at the root.
std::string_view folder_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// A table Target as a part name; none for the empty Target.  A "../" from a
// folder with no parent of its own (one level deep, or the root) resolves
// against the root of the package.
std::optional<std::string> resolve_target(std::string_view folder, std::string_view target) {
    if (target.empty()) return std::nullopt;
    if (target.substr(0, 3) == "../") {
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string_view::npos) return std::string(target.substr(3));
        return platform::format("{}{}", folder.substr(0, slash), target.substr(2));
    }
    if (target[0] == '/') return std::string(target.substr(1));
    return std::string(target);
}

// The part names of a worksheet's table relationships, in document order.
Result<std::vector<std::string>, XlsxReadError> read_table_locations(platform::XmlReader& xml,
                                                                     std::string_view folder) {
    std::vector<std::string> locations;
    XmlWalk list(xml, "Relationships");
    while (const XmlEvent* ev = LV_TRY(list.next_start())) {
        if (!is_local_name(ev->name, "Relationship")) continue;
        std::optional<std::string_view> type, target;
        AttrScanner scan(ev->attrs);
        for (int seen = 0; seen < 3;) {
            const auto a = LV_TRY(next_attribute(scan));
            if (!a) break;
            if (a->name == "Type") type = a->value;
            else if (a->name == "Target") target = a->value;
            else if (a->name != "Id") continue;
            ++seen;
        }
        if (!type || *type != table_relationship_type || !target) continue;
        std::string unescaped;
        LV_TRY_VOID(platform::unescape_into(*target, unescaped));
        if (auto location = resolve_target(folder, unescaped)) locations.push_back(std::move(*location));
    }
    if (list.at_eof()) return fail(XlsxReadError::XmlEof{"Relationships"});
    return locations;
}

Result<std::uint32_t, XlsxReadError> parse_count(std::string_view text) {
    return LV_TRY(platform::parse_u32(text));
}

// The data area: the ref without its header rows at the top and its totals
// rows at the bottom.  A ref with no more rows than those (or written bottom
// up) holds no data; its area is given an end row above its start row so
// that no range is ever sized by rows that wrapped around.
CellArea data_area(CellArea ref, std::uint32_t header_rows, std::uint32_t totals_rows) {
    const std::uint64_t first = std::uint64_t{ref.start.row} + header_rows;
    const std::int64_t last = std::int64_t{ref.end.row} - std::int64_t{totals_rows};
    if (static_cast<std::int64_t>(first) <= last) {
        ref.start.row = static_cast<std::uint32_t>(first);
        ref.end.row = static_cast<std::uint32_t>(last);
        return ref;
    }
    ref.start.row = static_cast<std::uint32_t>(first) == 0 ? 1 : static_cast<std::uint32_t>(first);
    ref.end.row = 0;
    return ref;
}

// One table part; none when the package lacks it.
Result<std::optional<TableMetadata>, XlsxReadError> read_table_part(XlsxReader& reader,
                                                                    const std::string& part,
                                                                    const std::string& sheet_name) {
    auto opened = LV_TRY(opc::open_part_reader(reader.zip, part, reader.part_names));
    if (!opened) return std::optional<TableMetadata>();
    platform::XmlReader& xml = *opened;
    TableMetadata table;
    std::string ref;
    std::uint32_t header_rows = 1, totals_rows = 0;
    XmlWalk content(xml, "table");
    while (const XmlEvent* ev = LV_TRY(content.next_start())) {
        if (is_local_name(ev->name, "table")) {
            AttrScanner scan(ev->attrs);
            while (const auto a = LV_TRY(next_attribute(scan))) {
                if (a->name == "ref") {
                    ref.assign(a->value);
                } else if (a->name == "displayName") {
                    table.name.clear();
                    LV_TRY_VOID(platform::unescape_into(a->value, table.name));
                } else if (a->name == "headerRowCount") {
                    header_rows = LV_TRY(parse_count(a->value));
                } else if (a->name == "totalsRowCount") {
                    totals_rows = LV_TRY(parse_count(a->value));
                }
            }
        } else if (is_local_name(ev->name, "tableColumn")) {
            if (const auto column = LV_TRY(find_attribute(ev->attrs, "name"))) {
                std::string name;
                LV_TRY_VOID(platform::unescape_into(*column, name));
                table.columns.push_back(std::move(name));
            }
        }
    }
    if (content.at_eof()) return fail(XlsxReadError::XmlEof{"Table"});
    table.dimensions = data_area(LV_TRY(parse_dimension_ref(ref)), header_rows, totals_rows);
    table.sheet_name = sheet_name;
    return std::optional<TableMetadata>(std::move(table));
}

}  // namespace

Result<void, XlsxReadError> load_table_metadata(XlsxReader& reader) {
    std::vector<TableMetadata> tables;
    for (const SheetPart& sheet : reader.sheets) {
        // A sheet part at the root of the package has its relationships in
        // the root's relationships folder, as any root part.
        auto opened = LV_TRY(
            opc::open_part_reader(reader.zip, opc::relationships_part_name(sheet.path), reader.part_names));
        if (!opened) continue;
        const std::vector<std::string> locations = LV_TRY(read_table_locations(*opened, folder_of(sheet.path)));
        opened.reset();
        for (const std::string& location : locations)
            if (auto table = LV_TRY(read_table_part(reader, location, sheet.name)))
                tables.push_back(std::move(*table));
    }
    reader.tables = std::move(tables);
    return ok;
}

Result<TableRange, XlsxReadError> table_by_name(XlsxReader& reader, std::string_view name) {
    if (!reader.tables) throw InternalFault("Tables must be loaded before they are referenced");
    const TableMetadata* found = nullptr;
    for (const TableMetadata& t : *reader.tables)
        if (t.name == name) {
            found = &t;
            break;
        }
    if (!found) return fail(XlsxReadError::TableNotFound{std::string(name)});
    TableRange table{found->name, found->sheet_name, found->columns, {}};
    const CellArea area = found->dimensions;
    const CellRange<CellData> sheet = LV_TRY(sheet_range_by_name(reader, table.sheet_name));
    if (area.end.row < area.start.row || area.end.column < area.start.column) return table;
    auto cut = sub_range(sheet, area.start, area.end);
    if (!cut) return fail(range_build_error(cut.error()));
    table.data = std::move(cut).value();
    return table;
}

}  // namespace lorvane::xlsx
