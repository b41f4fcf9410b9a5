#include "xlsx/merged_cells.hpp"

#include "platform/xml.hpp"
#include "xlsx/cell_ref.hpp"
#include "xlsx/attr_scan.hpp"
#include "xlsx/element_names.hpp"
#include "xlsx/sheet_range.hpp"

namespace lorvane::xlsx {

using platform::XmlEvent;
using platform::XmlEventKind;

namespace {

// The regions of a "mergeCells" element whose start tag was just read.
Result<std::vector<CellArea>, XlsxReadError> read_regions(platform::XmlReader& xml) {
    std::vector<CellArea> regions;
    for (;;) {
        const XmlEvent ev = LV_TRY(xml.next());
        switch (ev.kind) {
            case XmlEventKind::Start:
                if (is_local_name(ev.name, "mergeCell")) {
                    if (const auto ref = LV_TRY(find_attribute(ev.attrs, "ref")))
                        regions.push_back(LV_TRY(parse_dimension_ref(*ref)));
                }
                break;
            case XmlEventKind::End:
                if (is_local_name(ev.name, "mergeCells")) return regions;
                break;
            case XmlEventKind::Eof: return fail(XlsxReadError::XmlEof{""});
            default: break;
        }
    }
}

}  // namespace

Result<std::vector<CellArea>, XlsxReadError> read_merged_regions(XlsxReader& reader, std::string_view name) {
    platform::XmlReader xml = LV_TRY(open_sheet_part(reader, name));
    for (;;) {
        const XmlEvent ev = LV_TRY(xml.next());
        if (ev.kind == XmlEventKind::Start && is_local_name(ev.name, "mergeCells")) return read_regions(xml);
        if (ev.kind == XmlEventKind::Eof) return std::vector<CellArea>();
    }
}

}  // namespace lorvane::xlsx
