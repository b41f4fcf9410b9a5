#include "xls/reader.hpp"

#include <utility>

#include "platform/log.hpp"
#include "xls/globals.hpp"
#include "xls/property_sets.hpp"

namespace lorvane::xls {

namespace {

constexpr std::string_view log_target = "lorvane::xls";
constexpr std::string_view summary_stream = "\x05SummaryInformation";
constexpr std::string_view document_summary_stream = "\x05" "DocumentSummaryInformation";

// The workbook stream: "Workbook", else the older "Book".  It takes the
// compound file's cached copy of the file where it can (the cache holds the
// whole file once the allocation table, often at its end, has been read).
Result<std::vector<std::uint8_t>, XlsReadError> read_workbook_stream(CompoundFile& cfb, platform::ByteSource& source) {
    auto workbook = take_cfb_stream(cfb, "Workbook", source);
    if (workbook) return std::move(workbook).value();
    auto book = take_cfb_stream(cfb, "Book", source);
    if (book) return std::move(book).value();
    if (book.error().get<CfbReadError::StreamNotFound>())
        return fail(XlsReadError(CfbReadError(CfbReadError::StreamNotFound{"Workbook"})));
    return fail(XlsReadError(std::move(book).error()));
}

// The compound file's cache holds every source byte read so far: the whole
// file, often, since the allocation table tends to come last.  Once the
// workbook stream is out of it, it is let go; the cache refills from the
// source on the rare request that needs a regular sector again (a
// property-set stream of 4096 bytes or more, a sheet read again).
void release_sector_cache(CompoundFile& cfb) {
    cfb.sectors.bytes = std::vector<std::uint8_t>();
    cfb.sectors.source_ended = false;
}

const XlsSheet* find_sheet(const XlsReader& reader, std::string_view name) {
    const auto it = reader.sheets.find(name);
    return it == reader.sheets.end() ? nullptr : &it->second;
}

XlsReadError sheet_not_found(std::string_view name) { return XlsReadError::WorksheetNotFound{std::string(name)}; }

// The sheet's cells read again from the workbook stream, for a sheet whose
// cells were handed out.
Result<CellRange<CellData>, XlsReadError> read_sheet_again(XlsReader& reader, const XlsSheet& sheet) {
    auto stream = read_workbook_stream(reader.cfb, *reader.source);
    release_sector_cache(reader.cfb);
    if (!stream) return fail(std::move(stream).error());
    XlsSheet again = LV_TRY(read_sheet(stream.value(), sheet.lbPlyPos, reader.globals));
    return std::move(again.cells);
}

// The range as the reader's header-row option cuts it.
Result<CellRange<CellData>, XlsReadError> cut_at_header_row(CellRange<CellData>&& cells, HeaderRowOption header) {
    if (cells.is_empty() || header.kind() == HeaderRowOption::Kind::AllRows) return std::move(cells);
    if (header.row() > cells.end().row) return CellRange<CellData>();
    auto cut = sub_range(cells, {header.row(), cells.start().column}, cells.end());
    if (!cut) return fail(range_error(cut.error()));
    return std::move(cut).value();
}

}  // namespace

Result<XlsReader, XlsReadError> open_xls(std::unique_ptr<platform::ByteSource> source, XlsOptions options) {
    XlsReader reader;
    reader.options = options;
    const std::uint64_t start = source->position();
    const std::uint64_t size = LV_TRY(source->size());
    reader.cfb = LV_TRY(open_compound_file(*source, size > start ? size - start : 0));
    platform::log_debug(log_target, "cfb loaded");
    {
        const std::vector<std::uint8_t> stream = LV_TRY(read_workbook_stream(reader.cfb, *source));
        release_sector_cache(reader.cfb);
        XlsGlobals globals = LV_TRY(read_workbook_globals(stream, options.force_codepage));
        for (const XlsSheetEntry& entry : globals.sheets) {
            XlsSheet sheet = LV_TRY(read_sheet(stream, entry.lbPlyPos, globals));
            sheet.lbPlyPos = entry.lbPlyPos;
            reader.sheets.insert_or_assign(entry.info.name, std::move(sheet));
        }
        reader.metadata.sheets = globals.sheet_list;
        reader.metadata.names = globals.names;
        reader.globals = std::move(globals);
    }
    platform::log_debug(log_target, "xls parsed");
    reader.source = std::move(source);
    return reader;
}

bool is_xls_container(platform::ByteSource& source) {
    const std::uint64_t start = source.position();
    bool found = false;
    if (const auto size = source.size(); size && *size > start) {
        if (const auto cfb = open_compound_file(source, *size - start))
            found = cfb_has_entry(*cfb, "Workbook") || cfb_has_entry(*cfb, "Book");
    }
    (void)source.seek(start);
    return found;
}

Result<CellRange<CellData>, XlsReadError> xls_sheet_range_by_name(XlsReader& reader, std::string_view name) {
    const XlsSheet* sheet = find_sheet(reader, name);
    if (!sheet) return fail(sheet_not_found(name));
    CellRange<CellData> cells = sheet->cells_taken ? LV_TRY(read_sheet_again(reader, *sheet)) : sheet->cells;
    return cut_at_header_row(std::move(cells), reader.options.header_row);
}

Result<CellRange<CellData>, XlsReadError> take_xls_sheet_range(XlsReader& reader, std::string_view name) {
    const auto it = reader.sheets.find(name);
    if (it == reader.sheets.end()) return fail(sheet_not_found(name));
    XlsSheet& sheet = it->second;
    if (sheet.cells_taken) return cut_at_header_row(LV_TRY(read_sheet_again(reader, sheet)), reader.options.header_row);
    sheet.cells_taken = true;
    return cut_at_header_row(std::exchange(sheet.cells, CellRange<CellData>()), reader.options.header_row);
}

Result<std::vector<CellArea>, XlsReadError> xls_merged_regions_by_name(const XlsReader& reader, std::string_view name) {
    const XlsSheet* sheet = find_sheet(reader, name);
    if (!sheet) return fail(sheet_not_found(name));
    return sheet->merged;
}

Result<CellRange<SharedString>, XlsReadError> xls_formula_range_by_name(const XlsReader& reader,
                                                                        std::string_view name) {
    const XlsSheet* sheet = find_sheet(reader, name);
    if (!sheet) return fail(sheet_not_found(name));
    return formula_range(sheet->formulas);
}

Result<DocumentProperties, XlsReadError> read_xls_document_properties(XlsReader& reader) {
    DocumentProperties properties;
    if (cfb_has_entry(reader.cfb, summary_stream))
        parse_summary_information(LV_TRY(read_cfb_stream(reader.cfb, summary_stream, *reader.source)), properties);
    if (cfb_has_entry(reader.cfb, document_summary_stream))
        parse_document_summary_information(
            LV_TRY(read_cfb_stream(reader.cfb, document_summary_stream, *reader.source)), properties);
    return properties;
}

}  // namespace lorvane::xls
