#include "xlsx/merged_cells.hpp"

#include "platform/xml.hpp"
#include "xlsx/cell_ref.hpp"
#include "xlsx/attr_scan.hpp"
#include "xlsx/element_names.hpp"
#include "xlsx/sheet_range.hpp"
#include "xlsx/sheet_threads.hpp"

namespace lorvane::xlsx {

using platform::XmlEvent;
using platform::XmlWalk;

namespace {

// The regions of a "mergeCells" element whose start tag was just read.
Result<std::vector<CellArea>, XlsxReadError> read_regions(platform::XmlReader& xml) {
    std::vector<CellArea> regions;
    XmlWalk cells(xml, "mergeCells");
    while (const XmlEvent* ev = LV_TRY(cells.next_start())) {
        if (!is_local_name(ev->name, "mergeCell")) continue;
        if (const auto ref = LV_TRY(find_attribute(ev->attrs, "ref")))
            regions.push_back(LV_TRY(parse_dimension_ref(*ref)));
    }
    if (cells.at_eof()) return fail(XlsxReadError::XmlEof{""});
    return regions;
}

// The regions of the first "mergeCells" element from where the reader stands.
Result<std::vector<CellArea>, XlsxReadError> find_regions(platform::XmlReader& xml) {
    XmlWalk rest(xml);
    while (const XmlEvent* ev = LV_TRY(rest.next_start()))
        if (is_local_name(ev->name, "mergeCells")) return read_regions(xml);
    return std::vector<CellArea>();
}

}  // namespace

Result<std::vector<CellArea>, XlsxReadError> find_merged_regions(platform::XmlReader& xml) {
    return find_regions(xml);
}

Result<std::vector<CellArea>, XlsxReadError> read_merged_regions(XlsxReader& reader, std::string_view name) {
    platform::XmlReader xml = LV_TRY(open_sheet_part(reader, name));
    return find_regions(xml);
}

// PERF: the regions almost always follow "sheetData", so reading on from the
// end of the cells spares a second inflate and scan of the whole part.  The
// events up to there are the ones a separate read would meet first, and the
// cell reader notes every "mergeCells" start tag among them, skipped ones
// included; only when it met one (or stopped short of "sheetData") is the
// part read again.
Result<SheetWithMergedRegions, XlsxReadError> read_sheet_with_merged_regions(XlsxReader& reader,
                                                                           std::string_view name) {
    if (auto threaded = read_sheet_on_threads(reader, name, true)) return std::move(*threaded);
    SheetPartRest rest;
    SheetWithMergedRegions out{LV_TRY(read_sheet_range(reader, name, rest))};
    if (rest.xml && !rest.saw_merge_cells)
        out.merged = find_regions(*rest.xml);
    else
        out.merged = read_merged_regions(reader, name);
    return out;
}

}  // namespace lorvane::xlsx
