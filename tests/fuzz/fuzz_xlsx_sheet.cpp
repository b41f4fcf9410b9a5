// A small fixed xlsx package whose parts come from the input: the input is
// split at each "\n--\n" into the sheet part, its table part, the core
// properties, the custom properties and the shared strings (missing pieces
// keep the package's defaults).  Every request the reader offers runs on it: the sheet range,
// its merged regions, the tables and their cells, the document properties.
//
// A range is built only when its rectangle is modest: the range builder
// refuses rectangles above 2^28 cells, and anything between that and the
// fuzzer's memory budget is legitimate memory use, not a finding.  The cell
// reader runs over every sheet first to find that rectangle.
//
// The threaded roads (the shared strings at opening, a sheet and its merged
// regions read in pieces cut at row boundaries) must answer what the
// one-thread roads answer; they are forced onto the small parts here, in
// pieces of a few dozen bytes, so every split and join is exercised.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_source.hpp"
#include "platform/parallel.hpp"
#include "xlsx/cells_reader.hpp"
#include "xlsx/doc_properties.hpp"
#include "xlsx/merged_cells.hpp"
#include "opc/part_reader.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/sheet_range.hpp"
#include "xlsx/tables.hpp"
#include "road_budget.hpp"
#include "xlsx_package_writer.hpp"

namespace {

using namespace lorvane;
namespace lt = lorvane::testing;

constexpr std::uint64_t max_built_cells = std::uint64_t{1} << 22;

std::uint64_t area_cells(CellPosition a, CellPosition b) {
    if (b.row < a.row || b.column < a.column) return 0;
    return (std::uint64_t{b.row} - a.row + 1) * (std::uint64_t{b.column} - a.column + 1);
}

bool same_ranges(const CellRange<CellData>& a, const CellRange<CellData>& b) {
    if (a.start() != b.start() || a.end() != b.end() || a.cells().size() != b.cells().size()) return false;
    for (std::size_t i = 0; i < a.cells().size(); ++i)
        if (!(a.cells()[i] == b.cells()[i])) return false;
    return true;
}

template <typename T>
bool same_failure(const Result<T, xlsx::XlsxReadError>& a, const Result<T, xlsx::XlsxReadError>& b) {
    if (a.has_value() != b.has_value()) return false;
    return a.has_value() || a.error().message() == b.error().message();
}

// The one-pass read of cells and merged regions (the module's road) must
// answer exactly what the two separate reads answer.
void check_one_read_agrees(xlsx::XlsxReader& r, const char* name,
                           const Result<std::vector<CellArea>, xlsx::XlsxReadError>& merged) {
    auto range = xlsx::sheet_range_by_name(r, name);
    auto both = xlsx::read_sheet_with_merged_regions(r, name);
    if (!both) {
        if (range || range.error().message() != both.error().message()) __builtin_trap();
        return;
    }
    if (!range || !same_ranges(range.value(), both->range)) __builtin_trap();
    if (!same_failure(merged, both->merged)) __builtin_trap();
    if (merged && merged.value() != both->merged.value()) __builtin_trap();
}

// The cells of a sheet part, in order, ending with the error's message or
// the end; at most `limit` cells.
struct CellTrace {
    std::vector<PositionedCell<CellData>> cells;
    std::string end;

    friend bool operator==(const CellTrace& a, const CellTrace& b) {
        if (a.end != b.end || a.cells.size() != b.cells.size()) return false;
        for (std::size_t i = 0; i < a.cells.size(); ++i) {
            const auto& x = a.cells[i];
            const auto& y = b.cells[i];
            if (x.row != y.row || x.column != y.column || !(x.value == y.value)) return false;
        }
        return true;
    }
};

// The part read with the parser's quick road or its general road alone, and
// with the cell reader's quick roads or its general roads alone.
CellTrace trace_cells(const std::string& part, bool quick_parser, bool quick_cells, const xlsx::XlsxReader& r,
                      std::size_t limit) {
    CellTrace trace;
    platform::XmlReader xml{std::string_view(part)};
    if (!quick_parser) xml.use_general_path_only();
    auto cells = xlsx::open_xlsx_cell_reader(std::move(xml), r.strings, r.formats, false);
    if (!cells) {
        trace.end = cells.error().message();
        return trace;
    }
    cells.value().quick_roads = quick_cells;
    while (trace.cells.size() < limit) {
        auto cell = xlsx::next_xlsx_cell(cells.value());
        if (!cell) {
            trace.end = cell.error().message();
            break;
        }
        if (!cell.value()) {
            trace.end = "end";
            break;
        }
        trace.cells.push_back({to_owned_cell_value(std::move(cell.value()->value)), cell.value()->row,
                               cell.value()->column});
    }
    return trace;
}

// The quick roads of every layer (the parser's whole tokens; the cell
// reader's start tags, usual cells and plain decimals) must give what the
// general roads give: the part read by the general roads alone, by the
// quick ones, and by the parser's quick road under the cell reader's
// general ones yields the same cells and the same end.
void check_roads_agree(const std::string& part, const xlsx::XlsxReader& r) {
    constexpr std::size_t limit = 4096;
    const CellTrace general = trace_cells(part, false, false, r, limit);
    if (!(trace_cells(part, true, true, r, limit) == general)) __builtin_trap();
    if (!(trace_cells(part, true, false, r, limit) == general)) __builtin_trap();
}

// Everything the sheet reads answer, as text: the strings, then each
// sheet's range with its regions (or its error), and the plain range.
std::string read_everything(const std::vector<std::uint8_t>& package) {
    auto reader = xlsx::open_xlsx(std::make_unique<platform::MemorySource>(package));
    if (!reader) return "open: " + reader.error().message();
    std::string out;
    for (const SharedString& t : reader->strings) out.append(t.view()).push_back('|');
    for (const char* name : {"S", "T"}) {
        auto both = xlsx::read_sheet_with_merged_regions(reader.value(), name);
        out += "\nsheet ";
        if (!both) {
            out += both.error().message();
            continue;
        }
        const auto& range = both->range;
        out += std::to_string(range.start().row) + "," + std::to_string(range.start().column) + ":" +
               std::to_string(range.end().row) + "," + std::to_string(range.end().column) + " ";
        for (const CellData& c : range.cells()) {
            out += std::to_string(static_cast<int>(c.tag()));
            switch (c.tag()) {
                case CellDataTag::Float: out += std::to_string(c.as_float()); break;
                case CellDataTag::Text:
                case CellDataTag::DateTimeText: out.append(c.as_text().view()); break;
                case CellDataTag::Bool: out += c.as_bool() ? "1" : "0"; break;
                case CellDataTag::SerialDateTime: out += std::to_string(c.as_serial_date().value); break;
                case CellDataTag::Error: out += std::to_string(static_cast<int>(c.as_error())); break;
                default: break;
            }
            out.push_back('|');
        }
        if (!both->merged) {
            out += " merged: " + both->merged.error().message();
        } else {
            for (const CellArea& a : both->merged.value())
                out += " " + std::to_string(a.start.row) + "," + std::to_string(a.start.column) + ":" +
                       std::to_string(a.end.row) + "," + std::to_string(a.end.column);
        }
        auto plain = xlsx::sheet_range_by_name(reader.value(), name);
        out += plain ? " plain " + std::to_string(plain->cells().size()) : " plain: " + plain.error().message();
    }
    return out;
}

void check_threads_agree(const std::vector<std::uint8_t>& package, std::size_t piece) {
    platform::set_parallel_policy({1, 0, 1 << 20, 0});
    const std::string one = read_everything(package);
    platform::set_parallel_policy({0, 0, piece, 3});
    const std::string threaded = read_everything(package);
    platform::set_parallel_policy({});
    if (one != threaded) __builtin_trap();
}

std::vector<std::string> split(std::string_view input) {
    std::vector<std::string> pieces;
    for (;;) {
        const std::size_t cut = input.find("\n--\n");
        pieces.emplace_back(input.substr(0, cut));
        if (cut == std::string_view::npos || pieces.size() == 5) break;
        input.remove_prefix(cut + 4);
    }
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto pieces = split(std::string_view(reinterpret_cast<const char*>(data), size));
    lt::ZipParts parts = lt::minimal_xlsx_parts();
    lt::set_part(parts, "xl/_rels/workbook.xml.rels",
                 lt::relationships_xml({{"rId1", std::string(lt::worksheet_type), "worksheets/sheet1.xml"},
                                        {"rId2", std::string(lt::worksheet_type), "/xl/worksheets/sheet1.xml"}}));
    lt::set_part(parts, "xl/workbook.xml",
                 lt::workbook_xml(R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/><sheet name="T" sheetId="2" r:id="rId2"/></sheets>)"));
    lt::set_part(parts, "xl/sharedStrings.xml", "<sst><si><t>a</t></si><si><t>b</t></si></sst>");
    lt::set_part(parts, "xl/styles.xml",
                 R"(<styleSheet><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="46"/></cellXfs></styleSheet>)");
    lt::set_part(parts, "xl/worksheets/sheet1.xml", pieces[0]);
    lt::set_part(parts, "xl/worksheets/_rels/sheet1.xml.rels",
                 lt::relationships_xml({{"rId1", std::string(lt::table_type), "../tables/table1.xml"}}));
    lt::set_part(parts, "xl/tables/table1.xml",
                 pieces.size() > 1 ? pieces[1] : R"(<table ref="A1:C4" displayName="Tab"><tableColumn name="x"/></table>)");
    if (pieces.size() > 2) lt::set_part(parts, "docProps/core.xml", pieces[2]);
    if (pieces.size() > 3) lt::set_part(parts, "docProps/custom.xml", pieces[3]);
    if (pieces.size() > 4) lt::set_part(parts, "xl/sharedStrings.xml", pieces[4]);

    const std::vector<std::uint8_t> package = lt::zip_bytes(parts);
    auto reader = xlsx::open_xlsx(std::make_unique<platform::MemorySource>(package));
    if (!reader) {
        check_threads_agree(package, 64 + size % 97);
        return 0;
    }
    xlsx::XlsxReader& r = reader.value();
    check_roads_agree(pieces[0], r);
    const bool modest = !testing::budget_detail::xlsx_part_is_large(r, "xl/worksheets/sheet1.xml", max_built_cells);
    if (modest) check_threads_agree(package, 64 + size % 97);
    for (const char* name : {"S", "T"}) {
        if (modest) {
            auto range = xlsx::sheet_range_by_name(r, name);
            if (range) (void)range->cells().size();
            r.header_row = HeaderRowOption::start_at_row(2);
            auto cut = xlsx::sheet_range_by_name(r, name);
            (void)cut;
            r.header_row = HeaderRowOption();
        }
        auto merged = xlsx::read_merged_regions(r, name);
        if (modest) check_one_read_agrees(r, name, merged);
    }
    if (xlsx::load_table_metadata(r) && modest) {
        for (const auto& t : *r.tables) {
            if (area_cells(t.dimensions.start, t.dimensions.end) > max_built_cells) continue;
            auto table = xlsx::table_by_name(r, t.name);
            (void)table;
        }
    }
    auto props = xlsx::read_document_properties(r);
    if (props) (void)xlsx::read_document_properties(r);
    return 0;
}
